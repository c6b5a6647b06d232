// A multipart/form-data body: input is "<boundary>\n<body>".
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Without a newline, the boundary is "b" and the whole input is the body.
  const auto input = orvex::fuzz::first_line_and_rest(data, size, "b");
  const std::string& boundary = input.first;
  const std::string& body = input.second;
  const orvex::http::Request request =
      orvex::fuzz::make_request("/upload", "multipart/form-data; boundary=" + boundary, body);
  const orvex::http::Json fields = request.form_fields();
  for (const auto& item : fields.items()) {
    // Every field that form_fields lists must also be found by has_form.
    if (!request.has_form(item.key())) __builtin_trap();
  }
  // The results are ignored, so only a crash counts as a failure.
  for (const auto& [name, part] : request.raw().files) {
    request.files(name);
    request.file(name);
  }
  return 0;
}
