/*
 * Converts UTF-8 to code points and back, and tells which code points Python's str.isspace
 * accepts. Decoding classifies the lead byte, assembles the whole sequence, then refuses overlong
 * forms, surrogates and values past U+10FFFF. On any failure only one byte is consumed and
 * replaced by U+FFFD, so decoding resumes at the very next byte.
 */
#include "core/diff/utf8.h"

namespace orvex::core::diff {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Length of the sequence led by `lead`, or 0 when it cannot lead one.
int sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  // The leads 0xC0 and 0xC1 could only start overlong two-byte forms, and leads from 0xF5 up only
  // values past U+10FFFF, so they are refused here.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Decodes the sequence at `pos` of length `len`; 0xFFFFFFFF when malformed,
// overlong, a surrogate or beyond U+10FFFF.
char32_t decode_at(std::string_view text, std::size_t pos, int len) {
  // A sequence cut off by the end of the text is malformed.
  if (pos + len > text.size()) return 0xFFFFFFFF;
  auto byte = [&](int k) { return static_cast<unsigned char>(text[pos + k]); };
  // The lead keeps 7 - len payload bits: 0x7F >> 2 = 0x1F for two bytes, 0x0F for three and 0x07
  // for four.
  char32_t cp = byte(0) & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0xFFFFFFFF;
    cp = (cp << 6) | (byte(k) & 0x3F);
  }
  // This is the smallest value each length may encode. For example, E0 80 80 would decode to 0,
  // which is below 0x800, so it is refused as overlong.
  static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFFFFFF;
  return cp;
}

}  // namespace

std::u32string utf8_to_u32(std::string_view text) {
  std::u32string out;
  // Each byte yields at most one code point, so the byte count is an upper bound on the result's
  // length.
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {  // the common case, kept tight
      out.push_back(static_cast<unsigned char>(text[pos++]));
      continue;
    }
    int len = sequence_length(static_cast<unsigned char>(text[pos]));
    char32_t cp = len == 1 ? static_cast<unsigned char>(text[pos])
                  : len == 0 ? 0xFFFFFFFF
                             : decode_at(text, pos, len);
    if (cp == 0xFFFFFFFF) {
      out.push_back(kReplacement);
      // Only the lead byte is dropped. A truncated two-byte-short sequence therefore gives one
      // U+FFFD per byte, since stray continuation bytes cannot lead.
      ++pos;
      continue;
    }
    out.push_back(cp);
    pos += len;
  }
  return out;
}

void append_utf8(std::string& out, char32_t cp) {
  // Values that cannot be encoded become U+FFFD, so the output is always valid UTF-8.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string u32_to_utf8(std::u32string_view text) {
  std::string out;
  // Every code point takes at least one byte, so this reserve is a lower bound.
  out.reserve(text.size());
  for (char32_t cp : text) append_utf8(out, cp);
  return out;
}

bool is_python_space(char32_t cp) {
  // At or below space, only tab through carriage return (0x09..0x0D), 0x1C..0x1F and space itself
  // count.
  if (cp <= 0x20) return cp == 0x20 || (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x1F);
  if (cp < 0x85) return false;
  switch (cp) {
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

}  // namespace orvex::core::diff
