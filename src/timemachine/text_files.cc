#include "timemachine/text_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

std::optional<MappedFile> MappedFile::open(const fs::path& path, std::string* error) {
  const auto failed = [&](int code) -> std::optional<MappedFile> {
    if (error) *error = std::strerror(code);
    return std::nullopt;
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failed(errno);
  struct stat st;
  const bool stat_ok = ::fstat(fd, &st) == 0;
  if (!stat_ok || S_ISDIR(st.st_mode)) {
    const int code = stat_ok ? EISDIR : errno;
    ::close(fd);
    return failed(code);
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  // An empty file cannot be mapped, and needs no mapping.
  void* data = size == 0 ? nullptr : ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  const int code = errno;
  ::close(fd);
  if (data == MAP_FAILED) return failed(code);
  return MappedFile(data, size);
}

MappedFile::MappedFile(MappedFile&& other) noexcept : data_(other.data_), size_(other.size_) {
  other.data_ = nullptr;
  other.size_ = 0;
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    if (data_) ::munmap(data_, size_);
    data_ = other.data_;
    size_ = other.size_;
    other.data_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

MappedFile::~MappedFile() {
  if (data_) ::munmap(data_, size_);
}

std::optional<std::string> read_file_bytes(const fs::path& path, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const auto failed = [&]() -> std::optional<std::string> {
    if (error) *error = std::strerror(errno);
    return std::nullopt;
  };
  if (fd < 0) return failed();
  struct stat st;
  const bool stat_ok = ::fstat(fd, &st) == 0;
  if (!stat_ok || S_ISDIR(st.st_mode)) {
    const int saved = stat_ok ? EISDIR : errno;
    ::close(fd);
    errno = saved;
    return failed();
  }
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  for (;;) {
    if (done == bytes.size()) bytes.resize(done + 65536);  // the file grew, or reports no size
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int saved = errno;
      ::close(fd);
      errno = saved;
      return failed();
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(done);
  return bytes;
}

std::string drop_invalid_utf8(std::string bytes) {
  const std::size_t bad = first_invalid(bytes);
  if (bad == std::string_view::npos) return bytes;
  std::string out = bytes.substr(0, bad);
  out += core::utf8_drop_invalid(std::string_view(bytes).substr(bad));
  return out;
}

std::optional<std::string> read_text_lossy(const fs::path& path, std::string* error) {
  std::optional<std::string> bytes = read_file_bytes(path, error);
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
