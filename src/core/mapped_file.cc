/*
 * Maps a regular file read-only and follows its bytes with zero padding. First an anonymous zero
 * region is reserved, rounded up to whole pages for the file size plus the padding, then the file
 * is mapped over its start. The MappedFile owns that whole reservation: moves hand it over, and
 * the destructor unmaps all of it.
 */
#include "core/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace orvex::core {

std::optional<MappedFile> MappedFile::open(const std::filesystem::path& path, std::size_t padding) {
  // O_NONBLOCK keeps the open of a FIFO from hanging before fstat turns it away.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  const std::size_t size = static_cast<std::size_t>(info.st_size);
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // With size 5, padding 64 and 4096-byte pages, 4096 bytes are reserved; with size 4096 and the
  // same padding, 8192.
  const std::size_t reserved = (size + padding + page - 1) / page * page;
  // Zero pages first, then the file over their start: the bytes after the file's end read
  // as zeros instead of faulting.
  void* base = ::mmap(nullptr, reserved, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) {
    ::close(fd);
    return std::nullopt;
  }
  // An empty file gets no file mapping at all, and the zero pages alone supply the padding.
  if (size > 0 && ::mmap(base, size, PROT_READ, MAP_PRIVATE | MAP_FIXED | MAP_POPULATE, fd, 0) == MAP_FAILED) {
    ::munmap(base, reserved);
    ::close(fd);
    return std::nullopt;
  }
  ::close(fd);
  return MappedFile(base, reserved, size);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)), mapped_(std::exchange(other.mapped_, 0)), size_(other.size_) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    // Releases this object's own reservation before taking over the other's.
    if (base_) ::munmap(base_, mapped_);
    base_ = std::exchange(other.base_, nullptr);
    mapped_ = std::exchange(other.mapped_, 0);
    size_ = other.size_;
  }
  return *this;
}

MappedFile::~MappedFile() {
  if (base_) ::munmap(base_, mapped_);
}

}  // namespace orvex::core
