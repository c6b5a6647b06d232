/*
 * Opens files read-only and without blocking, keeps only regular files, and records their stat so
 * callers can read or send them through one descriptor. The OpenFile object owns that descriptor
 * and closes it when the last shared pointer to it goes.
 */
#include "http/open_file.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace orvex::http {

namespace {

// O_NONBLOCK keeps a FIFO from stalling the open; reads of regular files ignore it.
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

}  // namespace

OpenFile::~OpenFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::shared_ptr<OpenFile> OpenFile::checked(int fd) {
  if (fd < 0) return nullptr;
  auto file = std::make_shared<OpenFile>(fd);
  // The descriptor is handed to the OpenFile before fstat, so returning nullptr for a folder, a
  // device or a failed fstat still closes it in the destructor.
  if (::fstat(fd, &file->info_) != 0 || !S_ISREG(file->info_.st_mode)) return nullptr;
  return file;
}

std::optional<std::string> OpenFile::read(off_t offset, off_t length) const {
  std::string bytes(static_cast<std::size_t>(length), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    // pread may return fewer bytes than asked, so the loop resumes at offset plus done; a 0 (the
    // file shrank) or a real error gives nullopt.
    const ssize_t got = ::pread(fd_, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
    if (got > 0) {
      done += static_cast<std::size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      return std::nullopt;
    }
  }
  return bytes;
}

std::shared_ptr<OpenFile> OpenFile::open(const std::filesystem::path& path) {
  return checked(::open(path.c_str(), kOpenFlags));
}

std::shared_ptr<OpenFile> OpenFile::open_without_links(const std::string& root, const std::string& relative,
                                                       bool* has_link) {
  *has_link = false;
  const std::string joined = root + "/" + relative;
  open_how how{};
  how.flags = kOpenFlags;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, AT_FDCWD, joined.c_str(), &how, sizeof how);
  if (fd < 0) {
    // ELOOP: a link on the way; ENOSYS: a kernel without openat2. Both take the long way.
    *has_link = errno == ELOOP || errno == ENOSYS || errno == EPERM;
    return nullptr;
  }
  return checked(static_cast<int>(fd));
}

}  // namespace orvex::http
