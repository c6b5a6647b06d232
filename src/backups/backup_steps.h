#pragma once
// The steps a numbered backup shares with the automatic backup a restore makes before it
// replaces anything: naming the version, writing the archive's record (copy into the trip,
// history entry, blotter), and taking it all back when the record cannot be written.
#include <filesystem>
#include <string>

#include "backups/backup_manager.h"
#include "backups/zip_archive.h"

namespace orvex::backups {

// The version folder (made, empty) and the names of a new backup.
struct NewBackup {
  std::string folder;    // 2024-05-01_v2.0
  std::string zip_name;  // <dev_project>-<folder>.zip
  fs::path backup_dir, version_dir, zip_path;
};
NewBackup start_backup(const BackupExportManager& manager, const std::string& dev_project);

// The tree a backup of the project takes: the trip for html projects, else the source.
fs::path backed_up_tree(const BackupExportManager& manager, const std::string& dev_project, bool html);

// What a backup takes of that tree, as a relative path ('/' separators) and whether it is a
// folder: not the backup ZIPs at the top of the trip, not the source entries backups
// exclude, not the files the secret rules hide. (Links that lead out are left out by the
// archive writer.)
ZipAdmit admitted_by_backups(const BackupExportManager& manager, const std::string& dev_project, bool html);

// Fills `record` for the written archive, puts a copy into the trip, then writes the
// history entry (tried twice: a backup without its entry cannot be restored) and the
// blotter's backup fields. When the history entry cannot be written the backup is taken
// back (archive, its copy, version folder) and a std::runtime_error names why.
void record_new_backup(const BackupExportManager& manager, const std::string& dev_project, const NewBackup& backup,
                       std::size_t files, Json& record);

// Removes what a backup that did not finish made. Never throws.
void discard_backup(const BackupExportManager& manager, const std::string& dev_project, const NewBackup& backup);

}  // namespace orvex::backups
