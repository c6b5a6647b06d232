#pragma once
// Shared by the request-parsing targets: a request as the engine would hand it over.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "core/utf8.h"
#include "http/http_error.h"
#include "http/request.h"

namespace orvex::fuzz {

// The input as "<first line>\n<rest>"; without a newline, `fallback` and the whole input.
inline std::pair<std::string, std::string> first_line_and_rest(const uint8_t* data, size_t size,
                                                               const std::string& fallback) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  if (newline == std::string::npos) return {fallback, input};
  return {input.substr(0, newline), input.substr(newline + 1)};
}

// A field name as the handlers pass it: their names are UTF-8 constants, and a 422 answer
// spells the name in JSON, which only UTF-8 can be.
inline std::string field_name(const std::string& text, const std::string& fallback) {
  return core::is_valid_utf8(text) ? text : fallback;
}

inline http::Request make_request(std::string target, std::string content_type, std::string body) {
  http::RawRequest raw;
  raw.method = "POST";
  raw.target = std::move(target);
  raw.path = http::percent_decode_path(raw.target.substr(0, raw.target.find('?')));
  if (!content_type.empty()) raw.headers.emplace("Content-Type", std::move(content_type));
  raw.body = std::move(body);
  if (raw.is_multipart_form_data()) http::parse_multipart(raw.header("Content-Type"), raw.body, raw.files);
  return http::Request(std::move(raw));
}

// Runs a typed getter; the 422 answer of an ill-typed or missing field is an expected
// outcome, anything else thrown escapes and counts as a crash.
template <typename Getter>
void expect_answer_or_422(Getter&& getter) {
  try {
    getter();
  } catch (const http::HttpError& error) {
    if (error.status() != 422) throw;
  }
}

}  // namespace orvex::fuzz
