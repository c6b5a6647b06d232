#include "core/diff/split_lines.h"

#include <array>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvex::core::diff {
namespace {

// Bytes that can start a line break; everything else is skipped in a tight loop.
constexpr std::array<bool, 256> kBreakStart = [] {
  std::array<bool, 256> table{};
  for (int c : {0x0A, 0x0B, 0x0C, 0x0D, 0x1C, 0x1D, 0x1E, 0xC2, 0xE2}) table[c] = true;
  return table;
}();

// Index of the first byte at or after `pos` that may start a break. Eight bytes
// at a time: the mask flags exactly the bytes below 0x1F and those above 0x7F
// (no carry crosses a byte), and only flagged bytes are looked up.
inline std::size_t next_candidate(const unsigned char* bytes, std::size_t pos, std::size_t size) {
#if defined(__SSE2__)
  // Sixteen bytes at a time: as signed bytes, those below 0x1F and those above
  // 0x7F are exactly the ones less than 0x1F.
  const __m128i limit = _mm_set1_epi8(0x1F);
  while (pos + 16 <= size) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + pos));
    unsigned flagged = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(chunk, limit)));
    while (flagged) {
      const std::size_t at = pos + static_cast<std::size_t>(__builtin_ctz(flagged));
      if (kBreakStart[bytes[at]]) return at;
      flagged &= flagged - 1;
    }
    pos += 16;
  }
#endif
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL, kHigh = 0x8080808080808080ULL;
  constexpr std::uint64_t kAdd = 0x6161616161616161ULL;  // 0x80 - 0x1F in every byte
  while (pos + 8 <= size) {
    std::uint64_t word;
    std::memcpy(&word, bytes + pos, 8);
    std::uint64_t flagged = ((~(((word & kLow7) + kAdd) | word)) | word) & kHigh;
    while (flagged) {
      const std::size_t at = pos + static_cast<std::size_t>(__builtin_ctzll(flagged)) / 8;
      if (kBreakStart[bytes[at]]) return at;
      flagged &= flagged - 1;
    }
    pos += 8;
  }
  while (pos < size && !kBreakStart[bytes[pos]]) ++pos;
  return pos;
}

// Byte length of the line break starting at `pos`, 0 when there is none.
inline std::size_t break_length(std::string_view text, std::size_t pos) {
  const unsigned char c = static_cast<unsigned char>(text[pos]);
  if (c == '\r') return pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
  if (c == '\n' || c == '\v' || c == '\f' || (c >= 0x1C && c <= 0x1E)) return 1;
  auto next = [&](std::size_t k) {
    return pos + k < text.size() ? static_cast<unsigned char>(text[pos + k]) : 0;
  };
  if (c == 0xC2 && next(1) == 0x85) return 2;  // U+0085
  if (c == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) return 3;
  return 0;
}

template <typename Line>
std::vector<Line> split(std::string_view text, bool keep_ends) {
  std::vector<Line> lines;
  lines.reserve(text.size() / 32 + 1);  // a guess at typical line lengths saves regrowth
  std::size_t start = 0;
  std::size_t pos = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  while ((pos = next_candidate(bytes, pos, text.size())) < text.size()) {
    const std::size_t len = break_length(text, pos);
    if (len == 0) {
      ++pos;
      continue;
    }
    const std::size_t end = keep_ends ? pos + len : pos;
    lines.emplace_back(text.substr(start, end - start));
    pos += len;
    start = pos;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

}  // namespace

std::vector<std::string> split_lines(std::string_view text) {
  return split<std::string>(text, false);
}

std::vector<std::string> split_lines_keep_ends(std::string_view text) {
  return split<std::string>(text, true);
}

std::vector<std::string_view> split_line_views(std::string_view text) {
  return split<std::string_view>(text, false);
}

}  // namespace orvex::core::diff
