/*
 * Byte-level UTF-8 and string helpers. utf8_decode validates one sequence at a time. trim,
 * first_invalid_utf8, is_valid_utf8 and utf8_drop_invalid all reuse it, and trim also uses it
 * through previous_start to walk backwards. The other helpers work on bytes alone, treating
 * non-ASCII bytes like any other character.
 */
#include "core/text.h"

namespace orvex::core {

// The lead byte picks the length and the smallest value that length may encode, and each
// continuation byte adds six bits. Example: E2 82 AC gives length 3, and the value grows 0x2,
// 0x82, 0x20AC. That is at least 0x800, so the call returns 3. Leads C0, C1 and F5 or above are
// rejected outright.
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
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the input is rejected instead of read past the end.
  if (pos + length > bytes.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  // Overlong forms, UTF-16 surrogates and values past U+10FFFF are not UTF-8.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  if (code_point) *code_point = value;
  return length;
}

namespace {

// The characters str.strip() removes in Python: ASCII white space, the separators
// U+001C..U+001F, and the Unicode space characters.
bool is_space(char32_t c) {
  if (c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F)) return true;
  switch (c) {
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Start of the code point that ends just before `end` (a lone byte when not UTF-8).
std::size_t previous_start(std::string_view text, std::size_t end) {
  // Steps back over at most three continuation bytes. If what it finds does not decode to exactly
  // the bytes up to end, it takes the last byte alone, which trim then treats as not space. Needs
  // end > 0.
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
    --start;
  }
  return utf8_decode(text, start, nullptr) == end - start ? start : end - 1;
}

}  // namespace

// Each end stops at the first character that is not space or does not decode, so invalid bytes are
// kept. The end loop never passes begin, so an all-space input gives an empty result.
std::string trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    char32_t c;
    const std::size_t length = utf8_decode(text, begin, &c);
    if (length == 0 || !is_space(c)) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = previous_start(text, end);
    char32_t c;
    if (utf8_decode(text, start, &c) != end - start || !is_space(c)) break;
    end = start;
  }
  return std::string(text.substr(begin, end - begin));
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }

bool ends_with(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

// Always returns at least one part, and empty fields are kept: "a,,b," gives four parts and ""
// gives one empty part.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) break;
    parts.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
  parts.emplace_back(text.substr(start));
  return parts;
}

// Separators go only between parts; an empty list gives an empty string.
std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // An empty pattern returns the text unchanged; without this, find would match at the same
  // position for ever. The scan resumes after each match, so inserted text is never searched
  // again.
  if (from.empty()) return text;
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(from, start);
    if (at == std::string::npos) break;
    out.append(text, start, at - start);
    out += to;
    start = at + from.size();
  }
  out.append(text, start, std::string::npos);
  return out;
}

std::string utf8_drop_invalid(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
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
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t length = utf8_decode(bytes, pos, nullptr);
    if (length == 0) return pos;
    pos += length;
  }
  return std::string_view::npos;
}

// Counts every byte that is not a continuation byte, so on invalid input each stray byte counts as
// one.
std::size_t utf8_length(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

bool truthy(std::string_view value) {
  const std::string lower = ascii_lower(value);
  // No trimming is done, so " true" is not true.
  return lower == "true" || lower == "1" || lower == "yes";
}

// Escapes byte by byte, so multi-byte UTF-8 passes through untouched.
std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#x27;"; break;
      default: out += c;
    }
  }
  return out;
}

// The size of the code point picks one to four bytes: the top bits go in the lead byte and six
// bits in each continuation byte. Example: U+20AC becomes E2 82 AC.
void utf8_append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace orvex::core
