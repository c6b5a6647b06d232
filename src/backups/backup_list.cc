// The backups of a project as found on disk, and its history file.
#include <algorithm>
#include <system_error>
#include <vector>

#include "backups/backup_history.h"
#include "backups/backup_manager.h"
#include "core/times.h"

namespace orvex::backups {

namespace {

struct Found {
  fs::file_time_type modified;
  Json entry;
};

std::string iso_of(fs::file_time_type when) {
  return core::iso_from(std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      fs::file_time_type::clock::to_sys(when)));
}

}  // namespace

Json BackupExportManager::list_backups(const std::string& dev_project) const {
  Json record = {{"success", true}, {"backups", Json::array()}, {"errors", Json::array()}};
  const fs::path backup_dir = project_dir(dev_project) / "backup";
  try {
    if (!fs::is_directory(backup_dir)) return record;
    std::vector<Found> found;
    for (const auto& folder : fs::directory_iterator(backup_dir)) {
      const std::string version = folder.path().filename().string();
      if (!folder.is_directory() || version.find("_v") == std::string::npos) continue;
      const std::string zip_name = dev_project + "-" + version + ".zip";
      const fs::path zip_path = backup_dir / zip_name;
      if (!fs::is_regular_file(zip_path)) continue;
      const auto modified = fs::last_write_time(zip_path);
      found.push_back({modified, Json{{"version", version},
                                      {"filename", zip_name},
                                      {"date", iso_of(modified)},
                                      {"size", fs::file_size(zip_path)},
                                      {"folder_path", folder.path().string()},
                                      {"zip_path", zip_path.string()}}});
    }
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.modified > b.modified; });
    for (Found& item : found) record["backups"].push_back(std::move(item.entry));
  } catch (const std::exception& error) {
    record["success"] = false;
    record["errors"].push_back(error.what());
  }
  return record;
}

Json BackupExportManager::get_backup_history(const std::string& dev_project) const {
  try {
    Json history = read_backup_history(project_dir(dev_project));
    Json backups = history["backups"];
    const std::size_t total = backups.is_array() ? backups.size() : 0;
    return Json{{"success", true}, {"backups", backups}, {"total_backups", total}};
  } catch (const std::exception& error) {
    return Json{{"success", false}, {"error", error.what()}};
  }
}

}  // namespace orvex::backups
