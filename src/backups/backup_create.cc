// Numbered backups: the version folder, its ZIP, the copy in the trip, the history entry
// and the blotter's backup fields.
#include <iostream>
#include <system_error>

#include "backups/admitted_copy.h"
#include "backups/backup_history.h"
#include "backups/backup_manager.h"
#include "backups/backup_steps.h"
#include "backups/tree_copy.h"
#include "backups/zip_archive.h"
#include "core/times.h"
#include "projects/secret_paths.h"

namespace orvex::backups {

namespace {

std::string text_member(const Json& object, const char* name) {
  return object.contains(name) && object[name].is_string() ? object[name].get<std::string>() : "";
}

double base_version_of(const Json& blotter) {
  std::string text = text_member(blotter, "blotter_version");
  if (text.empty()) text = text_member(blotter, "orvex_version");
  if (text.empty()) text = "1.0";
  return read_decimal(text).value_or(1.0);
}

// The version folder holds what the archive will: the trip (html) or the source entries
// backups take, without the files the secret rules hide and without links that lead out.
// Answers the links left out.
std::vector<std::string> take_into_version_folder(const BackupExportManager& manager,
                                                  const std::string& dev_project,
                                                  const std::string& project_type,
                                                  const fs::path& version_dir,
                                                  const std::string& admin_panel_option) {
  if (project_type == "html") {
    const std::string trip_name = dev_project + "_trip";
    const fs::path trip = manager.data_dir / trip_name;
    if (!fs::is_directory(trip)) return {};
    // The trip holds the ZIPs of earlier backups; carrying them along would make every
    // backup hold all the ones before it.
    std::vector<std::string> left_out = copy_admitted_tree(
        trip, version_dir, trip_name,
        [&dev_project](const std::string& name) { return !is_trip_backup_zip(dev_project, name); });
    manager.admin_panel_patterns.clean_tree(version_dir, admin_panel_option, kCopyEnvironment);
    return left_out;
  }
  return copy_admitted_tree(manager.data_dir / dev_project / "source", version_dir, dev_project + "/source",
                            [](const std::string& name) { return !is_export_excluded(name); });
}

}  // namespace

BackupExportManager::BackupExportManager(fs::path root_dir_in, fs::path data_dir_in, int port_in,
                                         std::string gitlab_default_host_in, std::uint64_t restore_max_bytes_in)
    : root_dir(std::move(root_dir_in)),
      data_dir(std::move(data_dir_in)),
      port(port_in),
      gitlab_default_host(std::move(gitlab_default_host_in)),
      restore_max_bytes(restore_max_bytes_in) {}

BackupExportManager create_backup_export_manager(const context::AppContext& context) {
  return BackupExportManager(context.data_root, context.data, context.port(), context.settings.gitlab_default_host,
                             context.settings.restore_max_bytes);
}

std::string BackupExportManager::_next_version_folder(const std::string& dev_project) const {
  const std::string date = today_date();
  const double base = base_version_of(read_blotter_or_empty(project_dir(dev_project)));
  return version_folder_name(date, next_backup_version(project_dir(dev_project) / "backup", date, base));
}

namespace {
void remove_quietly(const fs::path& path) {
  std::error_code error;
  fs::remove_all(path, error);
}
}  // namespace

NewBackup start_backup(const BackupExportManager& manager, const std::string& dev_project) {
  NewBackup backup;
  backup.backup_dir = manager.data_dir / dev_project / "backup";
  fs::create_directories(backup.backup_dir);
  backup.folder = manager._next_version_folder(dev_project);
  backup.version_dir = backup.backup_dir / backup.folder;
  fs::create_directory(backup.version_dir);
  backup.zip_name = dev_project + "-" + backup.folder + ".zip";
  backup.zip_path = backup.backup_dir / backup.zip_name;
  return backup;
}

fs::path backed_up_tree(const BackupExportManager& manager, const std::string& dev_project, bool html) {
  return html ? manager.data_dir / (dev_project + "_trip") : manager.data_dir / dev_project / "source";
}

ZipAdmit admitted_by_backups(const BackupExportManager& manager, const std::string& dev_project, bool html) {
  const fs::path in_data = backed_up_tree(manager, dev_project, html).lexically_relative(manager.data_dir);
  return [in_data, dev_project, html](const std::string& relative, bool folder) {
    if (relative.find('/') == std::string::npos &&
        (html ? is_trip_backup_zip(dev_project, relative) : is_export_excluded(relative))) {
      return false;
    }
    return folder || !projects::is_secret_data_path(in_data / relative);
  };
}

void discard_backup(const BackupExportManager& manager, const std::string& dev_project, const NewBackup& backup) {
  std::error_code error;
  fs::remove(manager.data_dir / (dev_project + "_trip") / backup.zip_name, error);
  fs::remove(backup.zip_path, error);
  remove_quietly(backup.version_dir);
}

void record_new_backup(const BackupExportManager& manager, const std::string& dev_project, const NewBackup& backup,
                       std::size_t files, Json& record) {
  const fs::path project = manager.data_dir / dev_project;
  record["backup_dir"] = backup.backup_dir.string();
  record["version_backup_dir"] = backup.version_dir.string();
  record["version_folder"] = backup.folder;
  record["zip_path"] = backup.zip_path.string();
  record["zip_filename"] = backup.zip_name;
  record["zip_size"] = fs::file_size(backup.zip_path);
  record["files_included"] = files;
  const fs::path trip = manager.data_dir / (dev_project + "_trip");
  if (fs::is_directory(trip)) {
    // Copied beside and renamed: a copy cut off by a kill never stands under the ZIP's name.
    const fs::path staged = trip / ("." + backup.zip_name + ".copying");
    fs::copy_file(backup.zip_path, staged, fs::copy_options::overwrite_existing);
    fs::rename(staged, trip / backup.zip_name);
    record["trip_zip_path"] = (trip / backup.zip_name).string();
  }
  const std::string now = core::now_iso();
  const Json entry = {{"version", backup.folder},     {"zip_file", backup.zip_name},
                      {"date", now},                  {"files_count", files},
                      {"size", record["zip_size"]},   {"created_at", core::now_iso()}};
  // A restore takes only a backup its history records: without the entry the archive is of
  // no use, so the backup fails rather than report a success that cannot be restored.
  std::string failure;
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      add_backup_history_entry(project, entry);
      failure.clear();
      break;
    } catch (const std::exception& error) {
      failure = error.what();
    }
  }
  if (!failure.empty()) {
    std::cout << "Warning: Could not update backup history: " << failure << std::endl;
    discard_backup(manager, dev_project, backup);
    record.erase("trip_zip_path");
    throw std::runtime_error("Could not update backup history: " + failure);
  }
  try {
    write_blotter_backup_fields(project, Json{{"last_backup_date", now},
                                              {"last_backup_success", true},
                                              {"current_zip_file", record["zip_path"]},
                                              {"backup_dir", record["backup_dir"]},
                                              {"version_backup_dir", record["version_backup_dir"]},
                                              {"version_folder", record["version_folder"]},
                                              {"files_count", record["files_included"]},
                                              {"zip_size", record["zip_size"]}});
  } catch (const std::exception& error) {
    std::cout << "Warning: Could not update blotter backup info: " << error.what() << std::endl;
  }
}

Json BackupExportManager::create_download_zip(const std::string& dev_project, const std::string& admin_panel_option) {
  Json record = {{"success", false},          {"zip_path", nullptr},           {"zip_filename", nullptr},
                 {"zip_size", 0},             {"files_included", 0},          {"backup_dir", nullptr},
                 {"version_backup_dir", nullptr}, {"version_folder", nullptr}};
  Json errors = Json::array();
  Json left_out = Json::array();
  try {
    const Json blotter = read_blotter_or_empty(project_dir(dev_project));
    std::string project_type = blotter.contains("project_type") && blotter["project_type"].is_string()
                                   ? blotter["project_type"].get<std::string>()
                                   : "html";
    const NewBackup backup = start_backup(*this, dev_project);
    record["backup_dir"] = backup.backup_dir.string();
    record["version_backup_dir"] = backup.version_dir.string();
    record["version_folder"] = backup.folder;
    for (std::string& sentence :
         take_into_version_folder(*this, dev_project, project_type, backup.version_dir, admin_panel_option)) {
      left_out.push_back(std::move(sentence));
    }
    ZipWritten written = write_folder_zip(backup.version_dir, backup.zip_path);
    for (std::string& sentence : written.left_out) left_out.push_back(std::move(sentence));
    record_new_backup(*this, dev_project, backup, written.files, record);
    record["success"] = true;
  } catch (const std::exception& error) {
    errors.push_back(error.what());
  }
  record["errors"] = errors;
  // Never in silence: what the backup could not take (links leading out of the project).
  record["left_out"] = left_out;
  return record;
}

}  // namespace orvex::backups
