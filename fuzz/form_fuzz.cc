// A URL-encoded form body as the typed getters read it: input is "<name>\n<body>".
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto input = orvex::fuzz::first_line_and_rest(data, size, "field");
  const std::string name = orvex::fuzz::field_name(input.first, "field");  // named: lambdas capture it
  const std::string& body = input.second;
  const orvex::http::Request request =
      orvex::fuzz::make_request("/form", "application/x-www-form-urlencoded; charset=utf-8", body);
  request.has_form(name);
  request.form_or(name, "fallback");
  const orvex::http::Json fields = request.form_fields();
  for (const auto& item : fields.items()) {
    if (!request.form_opt(item.key())) __builtin_trap();  // every listed field can be read back
  }
  orvex::fuzz::expect_answer_or_422([&] { request.form(name); });
  return 0;
}
