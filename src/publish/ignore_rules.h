#pragma once
// What never leaves the developer's machine: the built-in list, the project's .ftpignore,
// very large files, and (in the uploaders) names beginning with a dot.
#include <cstdint>
#include <filesystem>
#include <string>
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

// The same decision, printing the large-file line.
bool should_ignore_for_ftp(const fs::path& item, const fs::path& project_root,
                           const std::vector<std::string>& user_patterns);

// Uploaders skip dot names, .htaccess excepted.
bool is_skipped_dot_name(const std::string& name);

// Lines of DATA/<dev_project>/.ftpignore, trimmed, printing what was loaded; empty when
// the file is missing or unreadable.
std::vector<std::string> load_ftpignore(const fs::path& project_root);

}  // namespace orvex::publish
