#include "timemachine/tree_walk.h"

#include <algorithm>

#include "core/text.h"

namespace orvex::timemachine {

namespace {

struct Entry {
  std::string name;
  fs::path path;
  bool is_dir = false;
};

std::vector<Entry> sorted_entries(const fs::path& dir) {
  std::vector<Entry> entries;
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    std::error_code type_error;
    const bool is_dir = it->is_directory(type_error) && !it->is_symlink(type_error);
    entries.push_back({it->path().filename().string(), it->path(), is_dir});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return entries;
}

}  // namespace

void walk_files(const fs::path& dir, const std::string& prefix, bool skip_hidden,
                const std::function<void(const WalkedFile&)>& visit) {
  for (const Entry& entry : sorted_entries(dir)) {
    if (skip_hidden && !entry.name.empty() && entry.name[0] == '.') continue;
    if (!core::is_valid_utf8(entry.name)) continue;
    const std::string relative = prefix + entry.name;
    if (entry.is_dir) {
      walk_files(entry.path, relative + "/", skip_hidden, visit);
      continue;
    }
    std::error_code error;
    const fs::file_status status = fs::status(entry.path, error);
    if (error || !fs::is_regular_file(status)) continue;
    const std::uintmax_t size = fs::file_size(entry.path, error);
    if (error) continue;
    visit(WalkedFile{entry.path, relative, size});
  }
}

bool has_extension(const fs::path& path, const std::vector<std::string>& extensions) {
  const std::string extension = core::ascii_lower(path.extension().string());
  return !extension.empty() && std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

}  // namespace orvex::timemachine
