#include "core/json_string.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/utf8.h"

namespace orvex::core {

namespace {

// Position of the next byte that a JSON string cannot hold as it is: a quote, a backslash,
// a control character or (when writing ASCII only) any byte from 0x80 up. Scanned sixteen
// bytes at a time, since snapshot texts are long runs of plain characters.
std::size_t next_special(std::string_view s, std::size_t pos, bool stop_on_high) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i minus_one = _mm_set1_epi8(-1);
  while (pos + 16 <= s.size()) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + pos));
    // Signed comparison: "below 0x20" also takes in every byte from 0x80 up.
    __m128i low = _mm_cmplt_epi8(chunk, space);
    if (!stop_on_high) low = _mm_and_si128(low, _mm_cmpgt_epi8(chunk, minus_one));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)), low);
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return pos + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    pos += 16;
  }
#endif
  for (; pos < s.size(); ++pos) {
    const auto c = static_cast<unsigned char>(s[pos]);
    if (c == '"' || c == '\\' || c < 0x20 || (stop_on_high && c >= 0x80)) return pos;
  }
  return s.size();
}

}  // namespace

void append_json_string(std::string& out, std::string_view text, bool ensure_ascii) {
  static const char kHex[] = "0123456789abcdef";
  const auto unit = [&](unsigned value) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(value >> shift) & 0xF]);
  };
  out.push_back('"');
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t next = next_special(text, pos, ensure_ascii);
    out.append(text.data() + pos, next - pos);
    if (next >= text.size()) break;
    const auto c = static_cast<unsigned char>(text[next]);
    pos = next + 1;
    if (c >= 0x80) {
      char32_t cp = 0xFFFD;
      const std::size_t length = core::utf8_decode(text, next, &cp);
      pos = next + (length ? length : 1);
      if (cp >= 0x10000) {
        unit(0xD800 + ((cp - 0x10000) >> 10));
        unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        unit(static_cast<unsigned>(cp));
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: unit(c);
    }
  }
  out.push_back('"');
}

}  // namespace orvex::core
