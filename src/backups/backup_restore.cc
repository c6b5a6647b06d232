// Restoring a numbered backup. The restored tree is built beside the project first and
// swapped in whole (tree_swap.h), so a backup that cannot be read leaves the project as it
// was, and what the backup left out by rule stays where it is.
#include <iostream>
#include <system_error>

#include "backups/backup_history.h"
#include "backups/backup_manager.h"
#include "backups/kept_entries.h"
#include "backups/tree_copy.h"
#include "backups/tree_swap.h"
#include "backups/zip_archive.h"
#include "core/fs_util.h"
#include "core/times.h"

namespace orvex::backups {

namespace {

void remove_quietly(const fs::path& path) {
  std::error_code error;
  fs::remove_all(path, error);
}

// Why `version` cannot be restored, or an empty text. Only a backup that finished counts:
// its folder, its ZIP and its history entry.
std::string version_problem(const fs::path& project, const std::string& dev_project, const std::string& version) {
  const fs::path backup_dir = project / "backup";
  if (!core::is_plain_name(version) || !fs::is_directory(fs::symlink_status(backup_dir / version))) {
    return "Backup version " + version + " not found";
  }
  const fs::path zip_path = backup_dir / (dev_project + "-" + version + ".zip");
  if (!fs::is_regular_file(fs::symlink_status(zip_path)) || !history_records_version(project, version)) {
    return "Backup version " + version + " is incomplete: its ZIP or its history entry is missing";
  }
  return "";
}

// The backup's content, from its ZIP, whose entries are checked as they are read, built
// beside `target`. Answers where, and the sentences naming what was left out.
fs::path stage_restore(const fs::path& zip_path, const fs::path& target, const ExtractLimits& limits,
                       Json& left_out) {
  const fs::path staged = staging_sibling(target, "restoring");
  try {
    for (const std::string& sentence : extract_zip(zip_path, staged, limits).left_out) left_out.push_back(sentence);
  } catch (...) {
    remove_quietly(staged);
    throw;
  }
  return staged;
}

}  // namespace

Json BackupExportManager::restore_backup(const std::string& dev_project, const std::string& version) {
  Json record = {{"success", false}, {"auto_backup_created", nullptr}, {"restored_version", nullptr},
                 {"errors", Json::array()}, {"left_out", Json::array()}};
  if (const std::string problem = version_problem(project_dir(dev_project), dev_project, version); !problem.empty()) {
    record["errors"].push_back(problem);
    return record;
  }
  fs::path staged;
  try {
    const Json blotter = read_blotter_or_empty(project_dir(dev_project));
    const bool html = !blotter.contains("project_type") || blotter["project_type"] == "html";
    const fs::path target = html ? trip_dir(dev_project) : project_dir(dev_project) / "source";
    try {
      const fs::path zip_path = project_dir(dev_project) / "backup" / (dev_project + "-" + version + ".zip");
      staged = stage_restore(zip_path, target, ExtractLimits{.max_bytes = restore_max_bytes}, record["left_out"]);
    } catch (const std::exception& error) {
      record["errors"].push_back("Backup version " + version + " could not be read: " + error.what());
      return record;
    }
    // The automatic backup keeps the pages exactly as they are, admin panels included.
    const Json before = create_download_zip(dev_project, "all-environments");
    if (!before["success"].get<bool>()) {
      remove_quietly(staged);
      record["errors"].push_back("Failed to create auto-backup before restore");
      return record;
    }
    record["auto_backup_created"] = before["version_folder"];
    replace_tree(staged, target,
                 html ? restored_trip_rule(data_dir, dev_project) : restored_source_rule(data_dir, dev_project));
    staged.clear();
    if (html) _sync_trip_to_source(dev_project);
    try {
      write_blotter_backup_fields(project_dir(dev_project), Json{{"last_restore_date", core::now_iso()},
                                                                 {"last_restore_version", version},
                                                                 {"auto_backup_before_restore", before["version_folder"]}});
    } catch (const std::exception& error) {
      std::cout << "Warning: Could not update blotter backup info: " << error.what() << std::endl;
    }
    record["success"] = true;
    record["restored_version"] = version;
  } catch (const std::exception& error) {
    if (!staged.empty()) remove_quietly(staged);
    record["errors"].push_back(error.what());
  }
  return record;
}

void BackupExportManager::_sync_trip_to_source(const std::string& dev_project) const {
  const fs::path trip = trip_dir(dev_project);
  const fs::path source = project_dir(dev_project) / "source";
  for (const char* name : {"src", "dist"}) {
    const fs::path target = source / name;
    const fs::path staged = staging_sibling(target, "syncing");
    try {
      copy_top_level_entries(trip, staged,
                             [&dev_project](const std::string& entry) { return !is_trip_backup_zip(dev_project, entry); });
      replace_tree(staged, target, synced_source_rule(data_dir, dev_project, name));
    } catch (...) {
      remove_quietly(staged);
      throw;
    }
  }
}

}  // namespace orvex::backups
