/*
 * Encodes a value byte by byte, and joins name=value pairs with "&" in their given order. For
 * example "a b&c" becomes "a+b%26c".
 */
#include "net/form_encoding.h"

namespace orvex::net {

std::string form_encode_value(const std::string& value) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : value) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      // The high nibble comes first, so the byte 0x26 yields "%26", in capital hex.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string form_encode(const Fields& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    // The separator goes only between pairs; no fields give "".
    if (!out.empty()) out += '&';
    out += form_encode_value(name) + "=" + form_encode_value(value);
  }
  return out;
}

}  // namespace orvex::net
