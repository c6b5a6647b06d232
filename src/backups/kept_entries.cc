/*
 * Builds the keep rules that tell a tree replacement which entries of the old tree to move over.
 * Each public function picks the folder the tree stands for under the data directory and a test
 * for top-level names. rule_for joins these into one closure that also keeps what the secret-path
 * check names and any link that fails the inside test.
 */
#include "backups/kept_entries.h"

#include <functional>
#include <system_error>

#include "backups/tree_copy.h"
#include "backups/zip_archive.h"
#include "projects/secret_paths.h"

namespace orvex::backups {

namespace {

using TopLevelRule = std::function<bool(const std::string& name)>;

// A link no archive of the tree holds.
bool link_kept_out(const fs::path& root, const std::string& relative) {
  // Error codes keep a missing entry from throwing; a link whose target cannot be read counts as
  // kept out.
  std::error_code error;
  if (!fs::is_symlink(fs::symlink_status(root / relative, error))) return false;
  const fs::path target = fs::read_symlink(root / relative, error);
  return error || !link_stays_inside(relative, target.string());
}

// `target` is the folder the rule's tree stands for, inside DATA.
KeepRule rule_for(const fs::path& data_dir, const fs::path& target, TopLevelRule top_level) {
  // For data "D" and target "D/app/source", relative "keys/id_rsa" reaches the secret check as
  // "app/source/keys/id_rsa".
  const fs::path in_data = target.lexically_relative(data_dir);
  return [in_data, top_level = std::move(top_level)](const fs::path& root, const std::string& relative) {
    // The name test applies only to top-level names, so "src/dist.js" never matches the "dist"
    // exclusion and "css/upload-to-live" is not kept.
    if (relative.find('/') == std::string::npos && top_level(relative)) return true;
    return projects::is_secret_data_path(in_data / relative) || link_kept_out(root, relative);
  };
}

}  // namespace

KeepRule restored_source_rule(const fs::path& data_dir, const std::string& dev_project) {
  return rule_for(data_dir, data_dir / dev_project / "source", [](const std::string& name) {
    return is_export_excluded(name);
  });
}

KeepRule restored_trip_rule(const fs::path& data_dir, const std::string& dev_project) {
  return rule_for(data_dir, data_dir / (dev_project + "_trip"), [dev_project](const std::string& name) {
    return name == "admin-panels.html" || is_trip_backup_zip(dev_project, name);
  });
}

KeepRule synced_source_rule(const fs::path& data_dir, const std::string& dev_project, const std::string& folder) {
  const bool dist = folder == "dist";
  return rule_for(data_dir, data_dir / dev_project / "source" / folder, [dev_project, dist](const std::string& name) {
    return (dist && name == "upload-to-live") || is_trip_backup_zip(dev_project, name);
  });
}

}  // namespace orvex::backups
