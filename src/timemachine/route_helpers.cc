/*
 * Two request helpers for the time-machine routes: one turns the optional `keepLast` form text
 * into a number or a 422 refusal, and one percent-encodes text so it can sit in a URL path.
 */
#include "timemachine/route_helpers.h"

#include <cerrno>
#include <cstdlib>

#include "core/text.h"
#include "http/http_error.h"

namespace orvex::timemachine {

long long parse_keep_last(const std::optional<std::string>& value) {
  // An absent field means keep the last 10.
  if (!value) return 10;
  const std::string text = core::trim(*value);
  // The text is trimmed and may carry one leading sign, so " -1 " gives -1; a lone "+" or "-"
  // leaves no digits, so `whole` is false and the request is refused.
  std::size_t digits_from = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  bool whole = text.size() > digits_from;
  for (std::size_t i = digits_from; i < text.size(); ++i) whole = whole && text[i] >= '0' && text[i] <= '9';
  // errno is cleared so that ERANGE can only come from this strtoll; a 20-digit number is refused
  // with 422 rather than clamped.
  errno = 0;
  const long long number = whole ? std::strtoll(text.c_str(), nullptr, 10) : 0;
  if (!whole || errno == ERANGE) {
    throw http::validation_error("body", "keepLast", "int_parsing",
                                 "Input should be a valid integer, unable to parse string as an integer");
  }
  return number;
}

std::string url_encode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Only letters, digits and "-._~" pass through; every other byte, including each byte of a
    // multibyte character, becomes %XX, so a space becomes %20 and the byte 0xC3 becomes %C3.
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
        c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    }
  }
  return out;
}

}  // namespace orvex::timemachine
