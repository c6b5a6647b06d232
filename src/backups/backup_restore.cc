// Restoring a numbered backup. The restored tree is built beside the project first and
// swapped in whole (tree_swap.h), so a backup that cannot be read leaves the project as it
// was, and what the backup left out by rule stays where it is. Trees are moved, not copied,
// wherever the tree left behind is not needed any more.
#include <iostream>
#include <system_error>

#include "backups/backup_history.h"
#include "backups/backup_manager.h"
#include "backups/backup_steps.h"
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

// The automatic backup before a restore, written straight from the tree as it stands (the
// tree is about to be moved aside, so it is not copied first: see become_version_folder).
// Its version folder stays empty until then. Throws when it cannot be made; what it made
// is taken back then.
NewBackup make_automatic_backup(const BackupExportManager& manager, const std::string& dev_project, bool html,
                                Json& record) {
  const NewBackup backup = start_backup(manager, dev_project);
  try {
    const fs::path tree = backed_up_tree(manager, dev_project, html);
    // A missing trip is backed up as nothing, as a backup of it would; a missing source fails.
    const bool empty = html && !fs::is_directory(tree);
    const ZipWritten written = write_folder_zip(empty ? backup.version_dir : tree, backup.zip_path,
                                                admitted_by_backups(manager, dev_project, html));
    record_new_backup(manager, dev_project, backup, written.files, record);
  } catch (...) {
    discard_backup(manager, dev_project, backup);
    throw;
  }
  return backup;
}

bool is_link(const fs::path& path) {
  std::error_code error;
  return fs::is_symlink(fs::symlink_status(path, error));
}

// Whether the automatic backup's archive holds the entry `relative` of `root`.
bool archived(const ZipAdmit& admit, const fs::path& root, const std::string& relative) {
  const fs::path path = root / relative;
  std::error_code error;
  if (is_link(path)) {
    const fs::path target = fs::read_symlink(path, error);
    return !error && link_stays_inside(relative, target.string()) && admit(relative, false);
  }
  return admit(relative, fs::is_directory(fs::symlink_status(path, error)));
}

// The tree the restore moved aside is the state the automatic backup archived: it becomes
// that backup's version folder instead of being copied there and removed. What the archive
// does not hold leaves it (entries the restored tree already had under the same name), and
// what moved on into the restored tree but is archived too (the panel page) is copied back.
// The archive is complete before this, so a failure here costs the folder only.
void become_version_folder(const ReplacedTree& replaced, const fs::path& target, const fs::path& version_dir,
                           const ZipAdmit& admit) {
  if (replaced.old.empty()) return;
  try {
    for (const std::string& relative : replaced.carried.shadowed) {
      if (!archived(admit, replaced.old, relative)) fs::remove_all(replaced.old / relative);
    }
    for (const std::string& relative : replaced.carried.moved) {
      const fs::path moved = target / relative;
      if (!fs::is_regular_file(fs::symlink_status(moved)) || !admit(relative, false)) continue;
      fs::create_directories((replaced.old / relative).parent_path());
      fs::copy_file(moved, replaced.old / relative, fs::copy_options::overwrite_existing);
      fs::last_write_time(replaced.old / relative, fs::last_write_time(moved));
    }
    fs::rename(replaced.old, version_dir);  // over the empty folder made for it
  } catch (const std::exception& error) {
    std::cout << "Warning: Could not keep the earlier files in " << version_dir.string() << ": " << error.what()
              << std::endl;
    remove_quietly(replaced.old);
  }
}

// Copies what moved over into the restored trip (the archive does not hold it) into a
// staged source folder, as the trip sync copies the whole trip; the backup ZIPs stay out.
void add_carried_entries(const std::string& dev_project, const fs::path& trip, const std::vector<std::string>& moved,
                         const fs::path& staged) {
  for (const std::string& relative : moved) {
    if (is_trip_backup_zip(dev_project, relative.substr(0, relative.find('/')))) continue;
    const fs::path from = trip / relative, to = staged / relative;
    fs::create_directories(to.parent_path());
    const fs::file_status status = fs::symlink_status(from);
    if (fs::is_symlink(status)) {
      fs::copy_symlink(from, to);
    } else if (fs::is_directory(status)) {
      core::merge_copy_tree(from, to);
    } else if (fs::is_regular_file(status)) {
      fs::copy_file(from, to, fs::copy_options::overwrite_existing);
      fs::last_write_time(to, fs::last_write_time(from));
    }
  }
}

}  // namespace

// A restore, in steps that a kill at any point leaves recoverable (interrupted_work.h):
//   1. the backup's ZIP is checked and unpacked once beside each folder it replaces (the
//      trip or the source; for html also source/src and source/dist, which the trip sync
//      fills with the same files);
//   2. the automatic backup archives the tree as it stands, and is recorded;
//   3. the tree is replaced (tree_swap.h); the old tree becomes the automatic backup's
//      version folder;
//   4. for html, source/src and source/dist are replaced the same way.
Json BackupExportManager::restore_backup(const std::string& dev_project, const std::string& version) {
  Json record = {{"success", false}, {"auto_backup_created", nullptr}, {"restored_version", nullptr},
                 {"errors", Json::array()}, {"left_out", Json::array()}};
  if (const std::string problem = version_problem(project_dir(dev_project), dev_project, version); !problem.empty()) {
    record["errors"].push_back(problem);
    return record;
  }
  std::vector<fs::path> staged;
  const auto remove_staged = [&staged] {
    for (const fs::path& path : staged) {
      if (!path.empty()) remove_quietly(path);
    }
  };
  try {
    const Json blotter = read_blotter_or_empty(project_dir(dev_project));
    const bool html = !blotter.contains("project_type") || blotter["project_type"] == "html";
    const fs::path target = backed_up_tree(*this, dev_project, html);
    const fs::path source = project_dir(dev_project) / "source";
    staged.push_back(staging_sibling(target, "restoring"));
    if (html) {
      for (const char* name : {"src", "dist"}) staged.push_back(staging_sibling(source / name, "syncing"));
    }
    try {
      const fs::path zip_path = project_dir(dev_project) / "backup" / (dev_project + "-" + version + ".zip");
      const Extracted extracted = extract_zip(zip_path, staged, ExtractLimits{.max_bytes = restore_max_bytes});
      for (const std::string& sentence : extracted.left_out) record["left_out"].push_back(sentence);
    } catch (const std::exception& error) {
      remove_staged();
      record["errors"].push_back("Backup version " + version + " could not be read: " + error.what());
      return record;
    }
    // The automatic backup keeps the tree exactly as it is, admin panels included.
    NewBackup before;
    try {
      Json made = Json::object();
      before = make_automatic_backup(*this, dev_project, html, made);
    } catch (const std::exception& error) {
      std::cout << "Warning: Automatic backup before restore failed: " << error.what() << std::endl;
      remove_staged();
      record["errors"].push_back("Failed to create auto-backup before restore");
      return record;
    }
    record["auto_backup_created"] = before.folder;
    const ReplacedTree replaced = replace_tree_keeping_old(
        staged[0], target, html ? restored_trip_rule(data_dir, dev_project) : restored_source_rule(data_dir, dev_project));
    staged[0].clear();
    become_version_folder(replaced, target, before.version_dir, admitted_by_backups(*this, dev_project, html));
    if (html) {
      const char* names[] = {"src", "dist"};
      for (std::size_t i = 1; i < staged.size(); ++i) {
        add_carried_entries(dev_project, target, replaced.carried.moved, staged[i]);
        replace_tree(staged[i], source / names[i - 1], synced_source_rule(data_dir, dev_project, names[i - 1]),
                     /*remove_later=*/true);
        staged[i].clear();
      }
    }
    try {
      write_blotter_backup_fields(project_dir(dev_project), Json{{"last_restore_date", core::now_iso()},
                                                                 {"last_restore_version", version},
                                                                 {"auto_backup_before_restore", before.folder}});
    } catch (const std::exception& error) {
      std::cout << "Warning: Could not update blotter backup info: " << error.what() << std::endl;
    }
    record["success"] = true;
    record["restored_version"] = version;
  } catch (const std::exception& error) {
    remove_staged();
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
