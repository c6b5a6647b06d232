/*
 * Decides whether a project item is kept out of an upload. It checks, in order, the built-in name
 * patterns, the project's own backup archives, the user's patterns and finally the file size. The
 * first match wins, and only the size rule yields a note. ignore_decision stays silent so a plan
 * can be made first, while should_ignore_for_ftp prints that note. load_ftpignore supplies the
 * user patterns.
 */
#include "publish/ignore_rules.h"

#include <cstdio>
#include <fstream>
#include <iostream>

#include "core/text.h"
#include "core/wildcard.h"

namespace orvex::publish {

// Matched against the bare name only, so each applies at any depth of the tree.
const std::vector<std::string> ORVEX_IGNORE_PATTERNS = {
    "orvex_blotter.json", "backup_history.json", ".orvex_*", "time-machine", ".DS_Store",
    ".git",               ".ssh",                "__pycache__", "*.pyc",     ".env"};

namespace {

bool matches_any_builtin(std::string_view name) {
  for (const std::string& pattern : ORVEX_IGNORE_PATTERNS) {
    if (core::wildcard_match(pattern, name)) return true;
  }
  return false;
}

// The item's path relative to the project root, or empty when it lies elsewhere (a trip
// directory sits beside the project folder, and its name begins with the project's name,
// so this compares whole path components, never text prefixes).
std::string relative_inside(const fs::path& item, const fs::path& project_root) {
  const fs::path rel = item.lexically_normal().lexically_relative(project_root.lexically_normal());
  // Lexical only, with no filesystem access. Item /d/site_trip/a with root /d/site gives
  // ../site_trip/a, whose first component is .., so the result is empty.
  if (rel.empty() || *rel.begin() == "..") return "";
  return rel.generic_string();
}

bool matches_user_pattern(const std::string& item, std::string_view name, const fs::path& project_root,
                          const std::vector<std::string>& user_patterns) {
  if (user_patterns.empty()) return false;
  const std::string relative = relative_inside(item, project_root);
  // User patterns never apply outside the project root, even when the name alone would match.
  if (relative.empty()) return false;
  for (const std::string& pattern : user_patterns) {
    if (pattern.empty() || pattern[0] == '#') continue;
    if (core::wildcard_match(pattern, name) || core::wildcard_match(pattern, relative)) return true;
  }
  return false;
}

std::string large_file_note(std::string_view name, std::uintmax_t size) {
  char mib[32];
  // 1048576 bytes per MiB, one decimal: kMaxUploadBytes + 1 prints 50.0.
  std::snprintf(mib, sizeof mib, "%.1f", static_cast<double>(size) / 1048576.0);
  return std::string("  Skipping large file (>") + mib + "MB): " + std::string(name);
}

// A backup copies the project's ZIP (<dev_project>-<date>_v<n>.zip) into its trip folder for
// the preview. An html backup holds the trip's tracking file with its edit token, which
// must not reach the web host.
bool is_backup_archive(std::string_view name, const fs::path& project_root) {
  if (!core::ends_with(name, ".zip")) return false;
  const std::string dev_project = project_root.lexically_normal().filename().string();
  // For root data/site the pattern is site-*_v*.zip, which matches site-20261217_v1.1.zip but not
  // site-notes.txt or other-v1.zip. A root with no final name makes nothing a backup.
  return !dev_project.empty() && core::wildcard_match(dev_project + "-*_v*.zip", name);
}

}  // namespace

IgnoreDecision ignore_decision(const std::string& item, std::string_view name, const fs::path& project_root,
                               const std::vector<std::string>& user_patterns,
                               std::optional<std::uintmax_t> regular_file_size) {
  if (matches_any_builtin(name)) return {true, ""};
  if (is_backup_archive(name, project_root)) return {true, ""};
  if (matches_user_pattern(item, name, project_root, user_patterns)) return {true, ""};
  // Strictly greater, so a file of exactly kMaxUploadBytes is kept.
  if (regular_file_size && *regular_file_size > kMaxUploadBytes) {
    return {true, large_file_note(name, *regular_file_size)};
  }
  return {false, ""};
}

IgnoreDecision ignore_decision(const fs::path& item, const fs::path& project_root,
                               const std::vector<std::string>& user_patterns) {
  std::error_code ec;
  std::optional<std::uintmax_t> size;
  // A size that cannot be read leaves nullopt, so the size rule is skipped instead of the file
  // being ignored.
  if (fs::is_regular_file(item, ec)) {
    const std::uintmax_t bytes = fs::file_size(item, ec);
    if (!ec) size = bytes;
  }
  return ignore_decision(item.string(), item.filename().string(), project_root, user_patterns, size);
}

bool should_ignore_for_ftp(const fs::path& item, const fs::path& project_root,
                           const std::vector<std::string>& user_patterns) {
  const IgnoreDecision decision = ignore_decision(item, project_root, user_patterns);
  if (!decision.note.empty()) std::cout << decision.note << std::endl;
  return decision.ignored;
}

// .htaccess is the only dot name let through.
bool is_skipped_dot_name(const std::string& name) { return !name.empty() && name[0] == '.' && name != ".htaccess"; }

std::vector<std::string> load_ftpignore(const fs::path& project_root) {
  const fs::path file = project_root / ".ftpignore";
  std::error_code ec;
  // A missing file gives no user patterns; an unreadable one also gives none, after a printed
  // line.
  if (!fs::exists(file, ec)) return {};
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::cout << "  Failed to load .ftpignore: cannot open " << file.string() << std::endl;
    return {};
  }
  std::vector<std::string> patterns;
  std::string line;
  while (std::getline(in, line)) patterns.push_back(core::trim(line));
  std::cout << " Loaded " << patterns.size() << " patterns from .ftpignore" << std::endl;
  return patterns;
}

}  // namespace orvex::publish
