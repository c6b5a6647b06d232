#pragma once
// A file opened and measured while a request was answered, so that sending it needs no
// second open or stat.
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace orvex::http {

class OpenFile {
 public:
  // The regular file at `path`, or nothing (absent, a folder, unreadable). Never waits on
  // a pipe or device: it is opened without blocking.
  static std::shared_ptr<OpenFile> open(const std::filesystem::path& path);
  // The regular file `relative` below the canonical folder `root` when no component of
  // `relative` is a symbolic link; `*has_link` tells the caller to resolve it the long way.
  static std::shared_ptr<OpenFile> open_without_links(const std::string& root, const std::string& relative,
                                                      bool* has_link);

  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile();
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  int fd() const { return fd_; }
  // `length` bytes from `offset`, or nothing when the file no longer holds them all.
  std::optional<std::string> read(off_t offset, off_t length) const;
  std::optional<std::string> read_all() const { return read(0, info_.st_size); }
  const struct stat& info() const { return info_; }

 private:
  static std::shared_ptr<OpenFile> checked(int fd);

  int fd_ = -1;
  struct stat info_ {};
};

}  // namespace orvex::http
