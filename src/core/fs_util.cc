#include "core/fs_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <system_error>
#include <vector>

#include "core/utf8.h"

namespace orvex::core {

namespace {

void copy_symlink_over(const fs::path& from, const fs::path& to) {
  const fs::file_status existing = fs::symlink_status(to);
  if (fs::is_directory(existing)) {
    throw fs::filesystem_error("cannot replace a folder with a link", from, to,
                               std::make_error_code(std::errc::is_a_directory));
  }
  if (fs::exists(existing) || fs::is_symlink(existing)) fs::remove(to);
  fs::copy_symlink(from, to);
}

// Like a plain copy that keeps the modification time. A link standing at the target is
// removed first, so the copy never writes through it into some other file.
void copy_file_over(const fs::path& from, const fs::path& to) {
  if (fs::is_symlink(fs::symlink_status(to))) fs::remove(to);
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::last_write_time(to, fs::last_write_time(from));
}

void ensure_directory(const fs::path& from, const fs::path& to) {
  if (fs::is_directory(fs::symlink_status(to))) return;
  fs::create_directory(to, from);  // takes over the permissions of the source folder
}

// Sum of regular-file sizes directly in the open folder `dir`; sub-folders go on `pending`.
std::uintmax_t scan_directory(int dir_fd, const std::string& path, std::vector<std::string>& pending) {
  DIR* dir = fdopendir(dir_fd);
  if (!dir) {
    close(dir_fd);
    return 0;
  }
  std::uintmax_t total = 0;
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    // The type from the folder listing saves a stat for everything but files.
    if (entry->d_type == DT_DIR) {
      pending.push_back(path + "/" + name);
    } else if (entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN) {
      struct stat st;
      if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISREG(st.st_mode)) total += static_cast<std::uintmax_t>(st.st_size);
      if (S_ISDIR(st.st_mode)) pending.push_back(path + "/" + name);
    }
  }
  closedir(dir);
  return total;
}

}  // namespace

void merge_copy_tree(const fs::path& from, const fs::path& to) {
  if (!fs::is_directory(from)) {
    throw fs::filesystem_error("not a folder", from, std::make_error_code(std::errc::not_a_directory));
  }
  if (to.has_parent_path()) fs::create_directories(to.parent_path());
  ensure_directory(from, to);
  for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path target = to / it->path().lexically_relative(from);  // never through links
    const fs::file_status status = it->symlink_status();
    if (fs::is_symlink(status)) {
      copy_symlink_over(it->path(), target);
    } else if (fs::is_directory(status)) {
      ensure_directory(it->path(), target);
    } else if (fs::is_regular_file(status)) {
      copy_file_over(it->path(), target);
    }
    // Sockets, pipes and devices have no content to copy.
  }
}

// The root itself may be a link (a data folder moved elsewhere); links below it are not followed.
std::uintmax_t tree_size(const fs::path& root) {
  const int root_fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_fd < 0) return 0;
  std::vector<std::string> pending;
  std::uintmax_t total = scan_directory(root_fd, root.string(), pending);
  while (!pending.empty()) {
    const std::string path = std::move(pending.back());
    pending.pop_back();
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) total += scan_directory(fd, path, pending);
  }
  return total;
}

// The length bound leaves room for the names derived from a plain name (`<name>_trip`,
// `<name>-<date>_v1.1.zip`) within the 255 bytes a file name may have.
bool is_plain_name(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.size() > kMaxPlainNameBytes) return false;
  if (!is_valid_utf8(name)) return false;
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

namespace {

// Lexically clean absolute form without a trailing separator, so "/a/b/" equals "/a/b".
fs::path clean(const fs::path& p) {
  fs::path out = p.lexically_normal();
  if (!out.has_filename() && out.has_parent_path() && out != out.root_path()) out = out.parent_path();
  return out;
}

bool is_within(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

}  // namespace

std::optional<fs::path> resolve_inside(const fs::path& root, const fs::path& relative) {
  // The request's own ".." are worked out first, as a URL's are: resolving them on disk
  // would stop following links at the first missing name ("nothere/../link" would keep
  // "link" unresolved) and let a link inside the root lead anywhere.
  const fs::path normal = relative.lexically_normal();
  if (normal.is_absolute() || (!normal.empty() && *normal.begin() == "..")) return std::nullopt;
  std::error_code ec;
  const fs::path absolute_root = fs::absolute(root, ec);
  if (ec) return std::nullopt;
  const fs::path base = clean(fs::weakly_canonical(absolute_root, ec));
  if (ec) return std::nullopt;
  const fs::path joined = normal.empty() || normal == "." ? base : base / normal;
  const fs::path resolved = clean(fs::weakly_canonical(joined, ec));
  if (ec) return std::nullopt;
  if (!is_within(resolved, base)) return std::nullopt;
  return resolved;
}

bool is_empty_dir(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_directory(path, ec)) return false;
  const fs::directory_iterator it(path, ec);
  return !ec && it == fs::directory_iterator();
}

}  // namespace orvex::core
