#include "timemachine/text_files.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/json_io.h"
#include "core/text.h"

namespace orvex::timemachine {

namespace {

// Offset of the first byte that does not start a valid UTF-8 sequence, or npos. Source
// files are mostly ASCII, so runs of sixteen ASCII bytes are passed over at once.
std::size_t first_invalid(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
#if defined(__SSE2__)
    while (pos + 16 <= bytes.size() &&
           _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + pos))) == 0) {
      pos += 16;
    }
    if (pos >= bytes.size()) break;
#endif
    const std::size_t length = core::utf8_decode(bytes, pos, nullptr);
    if (length == 0) return pos;
    pos += length;
  }
  return std::string_view::npos;
}

}  // namespace

std::string drop_invalid_utf8(std::string bytes) {
  const std::size_t bad = first_invalid(bytes);
  if (bad == std::string_view::npos) return bytes;
  std::string out = bytes.substr(0, bad);
  out += core::utf8_drop_invalid(std::string_view(bytes).substr(bad));
  return out;
}

std::optional<std::string> read_text_lossy(const fs::path& path, std::string* error) {
  std::optional<std::string> bytes = core::read_text_file(path, error);
  if (!bytes) return std::nullopt;
  return drop_invalid_utf8(std::move(*bytes));
}

std::size_t line_count(std::string_view text) {
  std::size_t count = 1;
  const char* p = text.data();
  const char* end = p + text.size();
  while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr) {
    ++count;
    ++p;
  }
  return count;
}

}  // namespace orvex::timemachine
