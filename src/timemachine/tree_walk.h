#pragma once
// The directory walk behind project and system snapshots: depth first, entries of each
// folder in name order (so a snapshot lists its files in a stable order), links to folders
// not followed, and links to files followed only while they stay inside the walked tree.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::timemachine {

namespace fs = std::filesystem;

struct WalkedFile {
  fs::path path;          // full path
  std::string relative;   // `prefix` + path below the walked folder, '/' between components
  std::uintmax_t size = 0;
};

// Calls `visit` for every regular file below `dir`. With `skip_hidden`, names beginning
// with '.' are passed over together with everything below them. Unreadable folders, names
// that are not valid UTF-8 (a snapshot's JSON could not hold them) and links whose target
// lies outside `dir` are passed over silently.
void walk_files(const fs::path& dir, const std::string& prefix, bool skip_hidden,
                const std::function<void(const WalkedFile&)>& visit);

// Whether the link `link` resolves to a file inside `real_root` (a fully resolved folder).
// A dangling link, or one that cannot be resolved, does not.
bool link_stays_inside(const fs::path& real_root, const fs::path& link);

// Whether the file's extension, without regard to case, is one of `extensions` (".js").
bool has_extension(const fs::path& path, const std::vector<std::string>& extensions);

}  // namespace orvex::timemachine
