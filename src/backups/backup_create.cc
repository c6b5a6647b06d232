// Numbered backups: the version folder, its ZIP, the copy in the trip, the history entry
// and the blotter's backup fields.
#include <iostream>
#include <system_error>

#include "backups/admitted_copy.h"
#include "backups/backup_history.h"
#include "backups/backup_manager.h"
#include "backups/tree_copy.h"
#include "backups/zip_archive.h"
#include "core/times.h"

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

void BackupExportManager::record_backup(const std::string& dev_project, const Json& record) const {
  const std::string now = core::now_iso();
  try {
    add_backup_history_entry(project_dir(dev_project), Json{{"version", record["version_folder"]},
                                                            {"zip_file", record["zip_filename"]},
                                                            {"date", now},
                                                            {"files_count", record["files_included"]},
                                                            {"size", record["zip_size"]},
                                                            {"created_at", core::now_iso()}});
  } catch (const std::exception& error) {
    std::cout << "Warning: Could not update backup history: " << error.what() << std::endl;
  }
  try {
    write_blotter_backup_fields(project_dir(dev_project), Json{{"last_backup_date", now},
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
    const fs::path backup_dir = project_dir(dev_project) / "backup";
    fs::create_directories(backup_dir);
    record["backup_dir"] = backup_dir.string();
    const Json blotter = read_blotter_or_empty(project_dir(dev_project));
    std::string project_type = blotter.contains("project_type") && blotter["project_type"].is_string()
                                   ? blotter["project_type"].get<std::string>()
                                   : "html";
    const std::string folder = _next_version_folder(dev_project);
    const fs::path version_dir = backup_dir / folder;
    fs::create_directory(version_dir);
    record["version_backup_dir"] = version_dir.string();
    record["version_folder"] = folder;
    for (std::string& sentence :
         take_into_version_folder(*this, dev_project, project_type, version_dir, admin_panel_option)) {
      left_out.push_back(std::move(sentence));
    }

    const std::string zip_name = dev_project + "-" + folder + ".zip";
    const fs::path zip_path = backup_dir / zip_name;
    for (std::string& sentence : write_folder_zip(version_dir, zip_path).left_out)
      left_out.push_back(std::move(sentence));
    record["zip_path"] = zip_path.string();
    record["zip_filename"] = zip_name;
    record["zip_size"] = fs::file_size(zip_path);
    record["files_included"] = count_regular_files(version_dir);
    if (fs::is_directory(trip_dir(dev_project))) {
      const fs::path trip_zip = trip_dir(dev_project) / zip_name;
      fs::copy_file(zip_path, trip_zip, fs::copy_options::overwrite_existing);
      record["trip_zip_path"] = trip_zip.string();
    }
    record_backup(dev_project, record);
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
