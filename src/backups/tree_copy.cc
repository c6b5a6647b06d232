/*
 * Copies a folder's top entries by kind, counts what a tree holds, resolves and compares paths,
 * and tests names that backups leave out. copy_top_level_entries sends links, folders and files to
 * separate copies. count_under is the one walk behind both counters and stops at the first error,
 * so a missing root gives 0.
 */
#include "backups/tree_copy.h"

#include <algorithm>
#include <string_view>
#include <system_error>

#include "core/fs_util.h"
#include "projects/secret_paths.h"

namespace orvex::backups {

namespace {

constexpr std::string_view kExcludedTexts[] = {"node_modules", "change_tracking", ".git", "dist",
                                               "build",        ".next",           "__pycache__", ".DS_Store"};

void copy_one_file(const fs::path& from, const fs::path& to) {
  // A link at the destination is removed first so the copy writes a plain file, not through the
  // link.
  if (fs::is_symlink(fs::symlink_status(to))) fs::remove(to);
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  // The source's modification time is carried over.
  fs::last_write_time(to, fs::last_write_time(from));
}

template <class Visit>
std::size_t count_under(const fs::path& root, Visit counts) {
  std::size_t total = 0;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (counts(it->symlink_status())) ++total;
  }
  return total;
}

}  // namespace

void copy_top_level_entries(const fs::path& from, const fs::path& to, const NameFilter& keep) {
  fs::create_directories(to);
  for (const auto& entry : fs::directory_iterator(from)) {
    const std::string name = entry.path().filename().string();
    if (keep && !keep(name)) continue;
    const fs::file_status status = entry.symlink_status();
    if (fs::is_symlink(status)) {
      // symlink_status makes even a dangling link at the destination count as present; it is
      // removed because copy_symlink will not overwrite.
      if (fs::exists(fs::symlink_status(to / name))) fs::remove(to / name);
      fs::copy_symlink(entry.path(), to / name);
    } else if (fs::is_directory(status)) {
      core::merge_copy_tree(entry.path(), to / name);
    } else if (fs::is_regular_file(status)) {
      copy_one_file(entry.path(), to / name);
    }
  }
}

std::size_t count_regular_files(const fs::path& root) {
  return count_under(root, [](const fs::file_status& status) { return fs::is_regular_file(status); });
}

std::size_t count_entries(const fs::path& root) {
  return count_under(root, [](const fs::file_status&) { return true; });
}

fs::path resolved_path(const fs::path& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  // Falls back to the lexical form when the path cannot be made absolute or resolved.
  if (error) return path.lexically_normal();
  fs::path result = fs::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal() : result;
}

bool lies_within(const fs::path& path, const fs::path& folder) {
  const fs::path inner = path.lexically_normal(), outer = folder.lexically_normal();
  // Folder "a/b" with path "a/b/c" runs the folder to its end, so true; path "a/bc" stops at "b"
  // against "bc", so false.
  auto end = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first;
  // "a/b/" ends in an empty part; a folder written so still holds "a/b/c".
  return end == outer.end() || (std::next(end) == outer.end() && end->empty());
}

bool is_export_excluded(const std::string& name) {
  for (std::string_view text : kExcludedTexts) {
    // A substring test, so "builder" or "notes.git.txt" are excluded too.
    if (name.find(text) != std::string::npos) return true;
  }
  return false;
}

bool is_trip_backup_zip(const std::string& dev_project, const std::string& name) {
  return projects::is_version_zip_of(dev_project, name);
}

}  // namespace orvex::backups
