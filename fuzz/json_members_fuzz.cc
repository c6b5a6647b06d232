// A JSON body and the typed member getters over every member it has.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using orvex::fuzz::expect_answer_or_422;
  namespace http = orvex::http;
  const http::Request request = orvex::fuzz::make_request(
      "/json", "application/json", std::string(reinterpret_cast<const char*>(data), size));
  http::Json body;
  expect_answer_or_422([&] { body = request.json_object(); });
  if (!body.is_object()) return 0;
  for (const auto& item : body.items()) {
    const std::string key = item.key();  // a named copy: clang 14 cannot capture bindings
    expect_answer_or_422([&] { http::json_string(body, key); });
    expect_answer_or_422([&] { http::json_string_or(body, key, ""); });
    expect_answer_or_422([&] { http::json_bool_or(body, key, false); });
    expect_answer_or_422([&] { http::json_int_or(body, key, 0); });
  }
  expect_answer_or_422([&] { http::json_string(body, "missing"); });
  return 0;
}
