/*
 * Walks a folder depth first and reports each regular file with its full path, its path below the
 * walk's prefix and its size. walk_files resolves the root once and hands it, with the skip-hidden
 * flag and the visitor, to a Walk whose folder method reads each folder into a list sorted by
 * name, filters the entries and recurses into real directories. link_stays_inside decides whether
 * a file link's resolved target lies below that resolved root. has_extension is a separate
 * case-insensitive check of a path's last suffix.
 */
#include "timemachine/tree_walk.h"

#include <algorithm>

#include "core/text.h"

namespace orvex::timemachine {

namespace {

struct Entry {
  std::string name;
  fs::path path;
  bool is_dir = false;
  bool is_link = false;
};

// Errors end the listing without a report: if the folder cannot be opened the list is empty, and
// an error while advancing keeps what was read before it. A failed type check counts the entry as
// neither a link nor a directory.
std::vector<Entry> sorted_entries(const fs::path& dir) {
  std::vector<Entry> entries;
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    std::error_code type_error;
    const bool is_link = it->is_symlink(type_error);
    // A link is never taken as a directory, so links to folders are never walked into.
    const bool is_dir = !is_link && it->is_directory(type_error);
    entries.push_back({it->path().filename().string(), it->path(), is_dir, is_link});
  }
  // Names compare byte by byte, so the order does not depend on the order the file system returns
  // entries in.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return entries;
}

struct Walk {
  fs::path real_root;  // resolved once; empty when the root cannot be resolved
  bool skip_hidden = false;
  // Held by reference, so a Walk must not outlive the function given to walk_files.
  const std::function<void(const WalkedFile&)>& visit;

  void folder(const fs::path& dir, const std::string& prefix) const {
    for (const Entry& entry : sorted_entries(dir)) {
      // The check applies to folders too, so a hidden folder's whole subtree is passed over.
      if (skip_hidden && !entry.name.empty() && entry.name[0] == '.') continue;
      // A folder with such a name is dropped together with everything below it.
      if (!core::is_valid_utf8(entry.name)) continue;
      const std::string relative = prefix + entry.name;
      if (entry.is_dir) {
        // The prefix grows by the name and '/', so `relative` always uses '/' between components.
        folder(entry.path, relative + "/");
        continue;
      }
      // A link may name a file anywhere; only one that stays in the walked tree is taken.
      if (entry.is_link && (real_root.empty() || !link_stays_inside(real_root, entry.path))) continue;
      std::error_code error;
      // fs::status follows links, so for a link this requires the target to be a regular file and
      // file_size gives the target's size.
      const fs::file_status status = fs::status(entry.path, error);
      if (error || !fs::is_regular_file(status)) continue;
      const std::uintmax_t size = fs::file_size(entry.path, error);
      if (error) continue;
      visit(WalkedFile{entry.path, relative, size});
    }
  }
};

}  // namespace

// Example with root /r: a target /r/a/b is relative a/b and is taken; /r itself gives "." and /x
// gives "../x", both refused; an empty relative path is refused too.
bool link_stays_inside(const fs::path& real_root, const fs::path& link) {
  std::error_code error;
  const fs::path target = fs::canonical(link, error);
  if (error) return false;
  const fs::path relative = target.lexically_relative(real_root);
  return !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
}

void walk_files(const fs::path& dir, const std::string& prefix, bool skip_hidden,
                const std::function<void(const WalkedFile&)>& visit) {
  std::error_code error;
  const fs::path real_root = fs::canonical(dir, error);
  // If the root cannot be resolved, real_root is empty and every file link is refused in folder,
  // while plain files are still reported; the walk itself uses `dir` as given.
  Walk walk{error ? fs::path() : real_root, skip_hidden, visit};
  walk.folder(dir, prefix);
}

bool has_extension(const fs::path& path, const std::vector<std::string>& extensions) {
  // extension() keeps the dot and only the last suffix, so the list holds forms like ".js" and
  // "a.tar.gz" matches ".gz"; a name with no extension, such as ".js" alone, never matches.
  const std::string extension = core::ascii_lower(path.extension().string());
  return !extension.empty() && std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

}  // namespace orvex::timemachine
