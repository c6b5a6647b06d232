// The query string as the typed getters read it: input is "<name>\n<target>".
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto input = orvex::fuzz::first_line_and_rest(data, size, "q");
  const std::string name = orvex::fuzz::field_name(input.first, "q");  // named: lambdas capture it
  const std::string& target = input.second;
  const orvex::http::Request request = orvex::fuzz::make_request(target, "", "");
  request.has_query(name);
  request.query_or(name, "fallback");
  using orvex::fuzz::expect_answer_or_422;
  expect_answer_or_422([&] { request.query(name); });
  expect_answer_or_422([&] { request.query_bool(name, false); });
  expect_answer_or_422([&] { request.query_int(name, 0); });
  return 0;
}
