#pragma once
// Copying the top of one folder into another, counting what a copy holds, and comparing
// where folders lie.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace orvex::backups {

namespace fs = std::filesystem;

using NameFilter = std::function<bool(const std::string& name)>;

// Copies every direct entry of `from` whose name `keep` accepts into `to` (created when
// missing): files with their times and permissions, folders merged recursively, links as
// links. Throws on failure.
void copy_top_level_entries(const fs::path& from, const fs::path& to, const NameFilter& keep = {});

// Regular files anywhere under `root` (0 when missing).
std::size_t count_regular_files(const fs::path& root);

// Files and folders anywhere under `root` (0 when missing).
std::size_t count_entries(const fs::path& root);

// `path` made absolute with every link of its existing part worked out (the rest taken
// lexically).
fs::path resolved_path(const fs::path& path);

// Whether `path` is `folder` or lies inside it, both taken as they are (resolve first).
bool lies_within(const fs::path& path, const fs::path& folder);

// Source entries a backup of a non-html project leaves out: a name containing
// node_modules, change_tracking, .git, dist, build, .next, __pycache__ or .DS_Store.
bool is_export_excluded(const std::string& name);

// A ZIP that the manager itself put into the trip: <dev_project>-<YYYY-MM-DD>_v<n>.zip.
bool is_trip_backup_zip(const std::string& dev_project, const std::string& name);

}  // namespace orvex::backups
