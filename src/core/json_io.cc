/*
 * Writes files atomically by filling a uniquely named temporary beside the target, syncing it and
 * renaming it over the target, with the mode fixed before any byte is written. Both
 * write_json_file and write_text_file go through write_text_file_in_pieces. read_json_file chains
 * an existence check, read_text_file and parse_json, and prefixes each failure reason with the
 * path. parse_json first checks bracket depth to keep deep nesting away from the recursive parser.
 * keep_damaged_file moves an unreadable file aside under a free name.
 */
#include "core/json_io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <system_error>

#include "core/crypto.h"
#include "core/times.h"

namespace orvex::core {

namespace {

// errno is read when the exception is built, so this must be called right after the failing system
// call.
[[noreturn]] void throw_errno(const std::string& what, const fs::path& path) {
  throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

// write may accept fewer bytes than asked, so the loop resumes at the offset and retries after
// EINTR.
void write_all(int fd, std::string_view text, const fs::path& temp) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw_errno("cannot write", temp);
    written += static_cast<std::size_t>(n);
  }
}

// The mode the new file gets: the one asked for, else that of the file it replaces (a
// rewrite must not widen a private file), else the usual default under the umask.
std::optional<mode_t> mode_for(const fs::path& path, std::optional<mode_t> asked) {
  if (asked) return asked;
  struct stat st;
  // Only a regular file's permission bits (07777, including setuid, setgid and sticky) are carried
  // over. A failed stat or a non-regular target leaves the default mode.
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  return std::nullopt;
}

void fill_temp(const fs::path& temp, const std::function<void(const TextSink&)>& produce, std::optional<mode_t> mode) {
  // O_EXCL refuses an existing name, so a leftover temporary file is never reused. With a known
  // mode the file starts with at most owner read and write, for example 0644 & 0600 = 0600. fchmod
  // then sets the exact mode, which the umask does not narrow. Without a mode, 0666 goes through
  // the umask.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode ? *mode & 0600 : 0666);
  if (fd < 0) throw_errno("cannot create", temp);
  try {
    // The mode is set before any content is written, and the file is only renamed into
    // place afterwards, so credentials are never readable by others, not even briefly.
    if (mode && ::fchmod(fd, *mode) != 0) throw_errno("cannot set the mode of", temp);
    produce([&](std::string_view piece) { write_all(fd, piece, temp); });
    // Syncing before the rename means the name points only at content that is already on disk.
    if (::fsync(fd) != 0) throw_errno("cannot flush", temp);
  } catch (...) {
    ::close(fd);
    // The descriptor is closed on any failure, then the exception is rethrown so the caller
    // removes the temporary file.
    throw;
  }
  if (::close(fd) != 0) throw_errno("cannot close", temp);
}

// Counts the open brackets outside strings, skipping escaped quotes. For example, ["[["] only
// reaches depth 1. Text that is not JSON passes or fails here on its brackets alone, and the
// parser rejects it afterwards.
bool nesting_within(const std::string& text, int limit) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

}  // namespace

std::string dump_json(const Json& value, bool ensure_ascii) {
  // Invalid UTF-8 is replaced instead of making dump throw.
  return value.dump(2, ' ', ensure_ascii, Json::error_handler_t::replace);
}

void write_text_file(const fs::path& path, const std::string& text, std::optional<mode_t> mode) {
  write_text_file_in_pieces(path, [&](const TextSink& sink) { sink(text); }, mode);
}

void write_text_file_in_pieces(const fs::path& path, const std::function<void(const TextSink&)>& produce,
                               std::optional<mode_t> mode) {
  const fs::path parent = path.parent_path();
  if (!parent.empty()) fs::create_directories(parent);
  // The temporary file sits in the target's own folder, so the rename stays on one file system and
  // swaps the name in a single step.
  const fs::path temp = parent / ("." + path.filename().string() + ".tmp-" + random_hex(6));
  try {
    // The replaced file's mode is read before the rename overwrites it.
    fill_temp(temp, produce, mode_for(path, mode));
    if (::rename(temp.c_str(), path.c_str()) != 0) throw_errno("cannot rename into place", path);
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
}

void write_json_file(const fs::path& path, const Json& value, const JsonWriteOptions& options) {
  write_text_file(path, dump_json(value, options.ensure_ascii), options.mode);
}

std::optional<std::string> read_text_file(const fs::path& path, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const auto failed = [&](int code) -> std::optional<std::string> {
    if (error) *error = std::strerror(code);
    // errno is set to the failure's code after cleanup, so callers see the original error rather
    // than one left by close.
    errno = code;
    return std::nullopt;
  };
  if (fd < 0) return failed(errno);
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int code = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return failed(code);
  }
  // One read for the size the file reports; a file that grew, or reports no size, is read
  // on in blocks.
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  for (;;) {
    // For a 10-byte file, the first read fills all 10 bytes. The buffer then grows by 65536 for
    // the read that must return 0 to confirm the end, and resize(done) trims it back to 10. A file
    // reporting size 0 is read in 65536-byte blocks.
    if (done == bytes.size()) bytes.resize(done + 65536);
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int code = errno;
      ::close(fd);
      return failed(code);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(done);
  return bytes;
}

std::optional<Json> parse_json(const std::string& text, std::string* error) {
  // The depth check runs before parsing, since the parse itself recurses per level.
  if (!nesting_within(text, kMaxJsonDepth)) {
    if (error) *error = "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    return std::nullopt;
  }
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
}

std::optional<Json> read_json_file(const fs::path& path, std::string* error) {
  std::error_code ec;
  // The error_code form does not throw, and an error during the check is treated as "not found".
  if (!fs::exists(path, ec)) {
    if (error) *error = "File not found: " + path.string();
    return std::nullopt;
  }
  std::string reason;
  const std::optional<std::string> text = read_text_file(path, &reason);
  if (!text) {
    if (error) *error = "Cannot read " + path.string() + ": " + reason;
    return std::nullopt;
  }
  std::optional<Json> value = parse_json(*text, &reason);
  if (!value && error) *error = "Invalid JSON in " + path.string() + ": " + reason;
  return value;
}

std::optional<fs::path> keep_damaged_file(const fs::path& path) {
  std::error_code ec;
  const std::string name = path.filename().string();
  const std::string base = name + ".damaged-" + stamp();
  fs::path kept = path.parent_path() / base;
  // The first free name is taken: base, then base-2, base-3 and so on. symlink_status makes a
  // dangling link count as taken.
  for (int n = 2; fs::exists(fs::symlink_status(kept, ec)); ++n) kept = path.parent_path() / (base + "-" + std::to_string(n));
  // The error_code form reports failure instead of throwing, so an unmovable file yields a printed
  // reason and nullopt.
  fs::rename(path, kept, ec);
  if (ec) {
    std::cout << " Could not keep unreadable " << name << ": " << ec.message() << std::endl;
    return std::nullopt;
  }
  std::cout << " Kept unreadable " << name << " as " << kept.string() << std::endl;
  return kept;
}

}  // namespace orvex::core
