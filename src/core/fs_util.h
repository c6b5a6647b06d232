#pragma once
// File-tree helpers and the check on names taken from requests.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace orvex::core {

namespace fs = std::filesystem;

// Copies every file of `from` into `to`, creating folders and overwriting files that exist;
// files only in `to` are kept. Symbolic links are copied as links. Throws on failure.
void merge_copy_tree(const fs::path& from, const fs::path& to);

// Sum of the sizes of regular files under `root` (one lstat per entry, links not followed,
// unreadable entries skipped). 0 when `root` is missing.
std::uintmax_t tree_size(const fs::path& root);

// True when `name` is one plain directory name: not empty, not "." or "..", without '/',
// '\\' or NUL, UTF-8 text, and at most kMaxPlainNameBytes long.
inline constexpr std::size_t kMaxPlainNameBytes = 200;
bool is_plain_name(std::string_view name);

// `relative` normalised on its own (a ".." above `root` or an absolute path gives nullopt),
// joined to `root` and resolved with every link worked out; nullopt unless the result is
// `root` itself or lies inside it.
std::optional<fs::path> resolve_inside(const fs::path& root, const fs::path& relative);

// Whether `path` is an existing directory with no entries.
bool is_empty_dir(const fs::path& path);

}  // namespace orvex::core
