/*
 * Measures the size of every folder at any depth below a project. The outer walk lists each
 * directory without following links to directories, and complete_size walks each one again. A
 * folder with any unreadable part is left out. The list is sorted largest first, stable so ties
 * keep walk order, summed and cut to `top`. The total adds every listed folder, so a nested file
 * counts once for each listed folder above it.
 */
#include "maintenance/folder_sizes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <vector>

namespace orvex::maintenance {

namespace {

struct FolderSize {
  std::string path;
  std::uintmax_t bytes;
};

// The files below `folder`, or nullopt when some part of it cannot be read.
std::optional<std::uintmax_t> complete_size(const fs::path& folder) {
  // Only regular files by symlink_status are counted, so the targets of links are not. Any error
  // gives nullopt.
  std::uintmax_t total = 0;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (error) return std::nullopt;
    const fs::file_status status = it->symlink_status(error);
    if (error) return std::nullopt;
    if (fs::is_regular_file(status)) {
      const std::uintmax_t size = it->file_size(error);
      if (error) return std::nullopt;
      total += size;
    }
  }
  // Catches an error from the last increment, which ends the loop.
  if (error) return std::nullopt;
  return total;
}

// Rounded to two decimals: 1572864 bytes gives 1.5.
double to_megabytes(std::uintmax_t bytes) { return std::round(static_cast<double>(bytes) / 1048576.0 * 100.0) / 100.0; }

}  // namespace

// Divides by 1024 until the value is under 1024: 1536 gives "1.50 KB", 0 gives "0.00 B", and
// 1024^5 runs past TB to "1.00 PB".
std::string _format_bytes(double bytes) {
  static const char* kUnits[] = {"B", "KB", "MB", "GB", "TB"};
  char buffer[64];
  for (const char* unit : kUnits) {
    if (bytes < 1024.0) {
      std::snprintf(buffer, sizeof buffer, "%.2f %s", bytes, unit);
      return buffer;
    }
    bytes /= 1024.0;
  }
  std::snprintf(buffer, sizeof buffer, "%.2f PB", bytes);
  return buffer;
}

Json analyze_folder_sizes(const fs::path& project_dir, long long top) {
  if (!fs::is_directory(project_dir)) throw std::invalid_argument("Project not found");
  std::vector<FolderSize> folders;
  std::error_code error;
  // The walk stops quietly at its first error and keeps the folders found so far.
  for (auto it = fs::recursive_directory_iterator(project_dir, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    // Links to directories are not listed.
    if (!fs::is_directory(it->symlink_status())) continue;
    if (auto bytes = complete_size(it->path())) folders.push_back({it->path().lexically_relative(project_dir).string(), *bytes});
  }
  std::stable_sort(folders.begin(), folders.end(), [](const FolderSize& a, const FolderSize& b) { return a.bytes > b.bytes; });
  std::uintmax_t total = 0;
  for (const FolderSize& folder : folders) total += folder.bytes;
  const long long count = static_cast<long long>(folders.size());
  // With 5 folders: top 3 keeps 3, top -2 keeps 3, top -7 keeps 0, top 0 keeps 0.
  const long long keep = top >= 0 ? std::min(top, count) : std::max(0LL, count + top);
  Json listed = Json::array();
  for (long long i = 0; i < keep; ++i) {
    const FolderSize& folder = folders[static_cast<std::size_t>(i)];
    listed.push_back(Json{{"path", folder.path},
                          {"size_bytes", folder.bytes},
                          {"size_mb", to_megabytes(folder.bytes)},
                          {"size_human", _format_bytes(static_cast<double>(folder.bytes))}});
  }
  return Json{{"success", true},
              {"total_size_bytes", total},
              {"total_size_human", _format_bytes(static_cast<double>(total))},
              {"total_folders", folders.size()},
              {"top_folders", listed}};
}

}  // namespace orvex::maintenance
