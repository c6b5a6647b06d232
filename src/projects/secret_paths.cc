/*
 * Decides from a data-relative path alone, using its normalized parts, whether it holds secrets or
 * belongs to the backup manager's archives; no file is touched. is_unserved_data_path joins the
 * two checks, and is_version_zip_of supplies the dated ZIP name that the trip-folder rule
 * requires.
 */
#include "projects/secret_paths.h"

#include <string>
#include <vector>

#include "core/text.h"

namespace orvex::projects {

namespace {

// Lexical normalizing turns "a/./b" into the two parts "a" and "b".
std::vector<std::string> parts_of(const std::filesystem::path& relative) {
  std::vector<std::string> parts;
  for (const auto& part : relative.lexically_normal()) parts.push_back(part.string());
  return parts;
}

bool is_environment_file(const std::string& name) { return name == ".env" || core::starts_with(name, ".env."); }

bool all_digits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

bool is_secret_data_path(const std::filesystem::path& relative) {
  const std::vector<std::string> parts = parts_of(relative);
  if (parts.empty()) return false;
  const std::string& file_name = parts.back();
  if (file_name == "orvex_blotter.json" || is_environment_file(file_name)) return true;
  if (parts.size() == 2 && file_name == parts[0] + ".json") return true;
  // Folders only: the last part is the file itself.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string& folder = parts[i];
    if (folder == "tokens" || folder == "security") return true;
    if (folder == "keys") {
      // Exempt only when keys is the second part and a folder and a file follow it:
      // site/keys/status/ssh.json passes, while keys/status/x and site/keys/status stay secret.
      const bool public_status = i == 1 && i + 2 < parts.size() && parts[i + 1] == "status";
      if (!public_status) return true;
    }
  }
  return false;
}

bool is_version_zip_of(const std::string& dev_project, const std::string& name) {
  const std::string prefix = dev_project + "-";
  if (!core::starts_with(name, prefix) || !core::ends_with(name, ".zip")) return false;
  // Drops the prefix and ".zip": site-2026-01-02_v1.0.zip for project site leaves 2026-01-02_v1.0,
  // which is a ten-character date, then "_v", then the version.
  const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - 4);
  if (middle.size() < 13 || middle.substr(10, 2) != "_v") return false;
  const std::string date = middle.substr(0, 10);
  if (date[4] != '-' || date[7] != '-') return false;
  if (!all_digits(date.substr(0, 4)) || !all_digits(date.substr(5, 2)) || !all_digits(date.substr(8, 2))) return false;
  const std::string version = middle.substr(12);
  const std::size_t dot = version.find('.');
  if (dot == std::string::npos) return all_digits(version);
  // At most one dot, with digits on both sides: "1.0" and "12" pass, while "1." and "1.0.2" fail.
  return all_digits(version.substr(0, dot)) && all_digits(version.substr(dot + 1));
}

bool is_manager_archive_path(const std::filesystem::path& relative) {
  const std::vector<std::string> parts = parts_of(relative);
  if (parts.size() >= 3 && parts[1] == "backup" && !core::ends_with(parts[0], "_trip")) return true;
  if (parts.size() != 2 || !core::ends_with(parts[0], "_trip")) return false;
  // Strips "_trip"; a folder named just "_trip" leaves an empty name and never matches.
  const std::string dev_project = parts[0].substr(0, parts[0].size() - 5);
  return !dev_project.empty() && is_version_zip_of(dev_project, parts[1]);
}

bool is_unserved_data_path(const std::filesystem::path& relative) {
  return is_secret_data_path(relative) || is_manager_archive_path(relative);
}

}  // namespace orvex::projects
