/*
 * Implements strict UTF-8 decoding and encoding around one decoder, utf8_decode, which returns a
 * sequence length or 0 for anything invalid. first_invalid_utf8 and is_valid_utf8 walk sequences
 * with it, skipping ASCII runs eight bytes at a time. utf8_drop_invalid copies the valid prefix
 * found that way and then drops failing bytes one at a time. utf8_to_u32 turns each failing byte
 * into U+FFFD. append_utf8 and u32_to_utf8 encode in the other direction, substituting U+FFFD for
 * values that cannot be encoded.
 */
#include "core/utf8.h"

#include <cstdint>
#include <cstring>

namespace orvex::core {

std::size_t utf8_decode(std::string_view bytes, std::size_t pos, char32_t* code_point) {
  if (pos >= bytes.size()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    if (code_point) *code_point = lead;
    return 1;
  }
  std::size_t length;
  char32_t value;
  char32_t minimum;
  // Leads 0xC0 and 0xC1 could only give values below 0x80, and leads above 0xF4 lie past U+10FFFF,
  // so they are rejected here. Bare continuation bytes 0x80..0xBF also fall through to the else.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the input is invalid, and this check keeps the loop from
  // reading past the end.
  if (pos + length > bytes.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) return 0;
    // Example: C3 A9 starts with value 0x03 from the lead, then (0x03 << 6) | 0x29 gives 0xE9.
    value = (value << 6) | (next & 0x3F);
  }
  // Overlong forms, UTF-16 surrogates and values past U+10FFFF are not UTF-8.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  if (code_point) *code_point = value;
  return length;
}

namespace {

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

namespace {

// Where the next byte with the high bit set lies at or after `pos` (ASCII is read eight
// bytes at a time: pages are mostly ASCII).
std::size_t skip_ascii(std::string_view bytes, std::size_t pos) {
  while (pos + 8 <= bytes.size()) {
    std::uint64_t chunk;
    std::memcpy(&chunk, bytes.data() + pos, sizeof chunk);
    // A set high bit in any of the eight bytes stops the fast loop, and the byte loop below finds
    // its exact offset.
    if (chunk & 0x8080808080808080ULL) break;
    pos += 8;
  }
  while (pos < bytes.size() && static_cast<unsigned char>(bytes[pos]) < 0x80) ++pos;
  return pos;
}

}  // namespace

std::string utf8_drop_invalid(std::string_view bytes) {
  std::size_t pos = first_invalid_utf8(bytes);
  // npos means the whole input is valid, so it is returned as an unchanged copy.
  if (pos == std::string_view::npos) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  out.append(bytes.substr(0, pos));
  while (pos < bytes.size()) {
    const std::size_t length = utf8_decode(bytes, pos, nullptr);
    if (length == 0) {
      ++pos;  // a continuation byte never starts a sequence, so dropping bytes one by one is enough
      continue;
    }
    out.append(bytes.substr(pos, length));
    pos += length;
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  return first_invalid_utf8(bytes) == std::string_view::npos;
}

std::size_t first_invalid_utf8(std::string_view bytes) {
  std::size_t pos = skip_ascii(bytes, 0);
  while (pos < bytes.size()) {
    const std::size_t length = utf8_decode(bytes, pos, nullptr);
    if (length == 0) return pos;
    pos = skip_ascii(bytes, pos + length);
  }
  return std::string_view::npos;
}

std::size_t utf8_length(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    // Counts every byte that is not of the form 10xxxxxx. On invalid input, stray lead bytes are
    // therefore counted as characters too.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::u32string utf8_to_u32(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {  // the common case, kept tight
      out.push_back(lead);
      ++pos;
      continue;
    }
    char32_t code_point;
    const std::size_t length = utf8_decode(text, pos, &code_point);
    // A failing position yields one U+FFFD and advances a single byte, so each bad byte gets its
    // own replacement.
    out.push_back(length ? code_point : kReplacement);
    pos += length ? length : 1;
  }
  return out;
}

void append_utf8(std::string& out, char32_t cp) {
  // Example: U+20AC falls in the three-byte branch and is encoded as E2 82 AC.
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
  out.reserve(text.size());
  for (char32_t cp : text) append_utf8(out, cp);
  return out;
}

bool is_unicode_space(char32_t cp) {
  // At or below 0x20, only space, tab through carriage return (0x09..0x0D) and 0x1C..0x1F count.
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

}  // namespace orvex::core
