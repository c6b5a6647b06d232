// Restoring a numbered backup. The restored tree is built beside the project first and
// swapped in whole, so a backup that cannot be read leaves the project as it was.
#include <iostream>
#include <system_error>

#include "backups/backup_history.h"
#include "backups/backup_manager.h"
#include "backups/tree_copy.h"
#include "backups/zip_archive.h"
#include "core/fs_util.h"
#include "core/times.h"

namespace orvex::backups {

namespace {

// A hidden sibling of `target` for building its replacement.
fs::path sibling(const fs::path& target, const std::string& purpose) {
  return target.parent_path() / ("." + target.filename().string() + "." + purpose + "-" + core::stamp());
}

void remove_quietly(const fs::path& path) {
  std::error_code error;
  fs::remove_all(path, error);
}

}  // namespace

void swap_in(const fs::path& staged, const fs::path& target) {
  const bool had_target = fs::exists(fs::symlink_status(target));
  const fs::path old = sibling(target, "old");
  if (had_target) fs::rename(target, old);
  try {
    fs::rename(staged, target);
  } catch (...) {
    if (had_target) fs::rename(old, target);
    throw;
  }
  if (had_target) remove_quietly(old);
}

// The backup's content: its ZIP, whose entries are checked as they are read, or the
// version folder when the ZIP is gone.
fs::path BackupExportManager::stage_restore(const std::string& dev_project, const std::string& version,
                                            const fs::path& target) const {
  const fs::path backup_dir = project_dir(dev_project) / "backup";
  const fs::path zip_path = backup_dir / (dev_project + "-" + version + ".zip");
  const fs::path staged = sibling(target, "restoring");
  try {
    if (fs::exists(zip_path)) {
      extract_zip(zip_path, staged);
    } else {
      copy_top_level_entries(backup_dir / version, staged);
    }
  } catch (...) {
    remove_quietly(staged);
    throw;
  }
  return staged;
}

Json BackupExportManager::restore_backup(const std::string& dev_project, const std::string& version) {
  Json record = {{"success", false}, {"auto_backup_created", nullptr}, {"restored_version", nullptr},
                 {"errors", Json::array()}};
  const fs::path backup_dir = project_dir(dev_project) / "backup";
  if (!core::is_plain_name(version) || !fs::is_directory(fs::symlink_status(backup_dir / version))) {
    record["errors"].push_back("Backup version " + version + " not found");
    return record;
  }
  fs::path staged;
  try {
    const Json blotter = read_blotter_or_empty(project_dir(dev_project));
    const bool html = !blotter.contains("project_type") || blotter["project_type"] == "html";
    const fs::path target = html ? trip_dir(dev_project) : project_dir(dev_project) / "source";
    try {
      staged = stage_restore(dev_project, version, target);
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
    swap_in(staged, target);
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
    const fs::path staged = sibling(target, "syncing");
    try {
      copy_top_level_entries(trip, staged,
                             [&dev_project](const std::string& entry) { return !is_trip_backup_zip(dev_project, entry); });
      swap_in(staged, target);
    } catch (...) {
      remove_quietly(staged);
      throw;
    }
  }
}

}  // namespace orvex::backups
