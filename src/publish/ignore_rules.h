#pragma once
// What never leaves the developer's machine: the built-in list, the project's .ftpignore,
// very large files, and (in the uploaders) names beginning with a dot.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::publish {

namespace fs = std::filesystem;

extern const std::vector<std::string> ORVEX_IGNORE_PATTERNS;
inline constexpr std::uintmax_t kMaxUploadBytes = 50ull * 1024 * 1024;

struct IgnoreDecision {
  bool ignored = false;
  std::string note;  // the console line of a large file, printed where the item is reached
};

// The decision without printing, so a plan can be made before the upload walks the tree.
IgnoreDecision ignore_decision(const fs::path& item, const fs::path& project_root,
                               const std::vector<std::string>& user_patterns);
// The same for a walk that has looked at the item already: its path and file name, and
// its size when it is a regular file (nullopt for anything else).
IgnoreDecision ignore_decision(const std::string& item, std::string_view name, const fs::path& project_root,
                               const std::vector<std::string>& user_patterns,
                               std::optional<std::uintmax_t> regular_file_size);

// The same decision, printing the large-file line.
bool should_ignore_for_ftp(const fs::path& item, const fs::path& project_root,
                           const std::vector<std::string>& user_patterns);

// Uploaders skip dot names, .htaccess excepted.
bool is_skipped_dot_name(const std::string& name);

// Lines of DATA/<dev_project>/.ftpignore, trimmed, printing what was loaded; empty when
// the file is missing or unreadable.
std::vector<std::string> load_ftpignore(const fs::path& project_root);

}  // namespace orvex::publish
