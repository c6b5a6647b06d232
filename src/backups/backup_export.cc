// Exports of a project into a folder the user names, and the combined export and backup.
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "backups/backup_history.h"
#include "backups/backup_manager.h"
#include "backups/tree_copy.h"
#include "core/fs_util.h"
#include "core/text.h"

namespace orvex::backups {

namespace {

// The folders an export must not write into, over, or around: each project and trip
// folder of the data folder (wherever a link takes it), then the data folder itself.
std::vector<std::pair<fs::path, std::string>> guarded_folders(const fs::path& data_dir) {
  std::vector<std::pair<fs::path, std::string>> guarded;
  std::error_code error;
  for (fs::directory_iterator it(data_dir, error), end; !error && it != end; it.increment(error)) {
    std::error_code type_error;
    if (!it->is_directory(type_error)) continue;
    const std::string name = it->path().filename().string();
    const bool trip = core::ends_with(name, "_trip");
    guarded.emplace_back(resolved_path(it->path()), (trip ? "the trip folder " : "the project folder ") + name);
  }
  guarded.emplace_back(resolved_path(data_dir), "the data folder");
  return guarded;
}

// Why the export cannot go into `export_dir`, or an empty text, naming the closest folder
// it overlaps. Exporting into the data folder copies a project over itself or another.
std::string overlap_problem(const fs::path& data_dir, const fs::path& export_dir) {
  const fs::path target = resolved_path(export_dir);
  auto guarded = guarded_folders(data_dir);
  const auto problem = [&](const char* relation, const std::string& what) {
    return "Export folder " + export_dir.string() + relation + what + "; choose a folder outside the workbench's data";
  };
  for (const auto& [folder, what] : guarded) {
    if (lies_within(target, folder)) return problem(lies_within(folder, target) ? " is " : " lies inside ", what);
  }
  for (auto it = guarded.rbegin(); it != guarded.rend(); ++it) {
    if (lies_within(it->first, target)) return problem(" holds ", it->second);
  }
  return "";
}

struct Copied {
  std::size_t entries = 0;
  std::uintmax_t bytes = 0;
};

Copied copy_folder(const fs::path& from, const fs::path& to) {
  core::merge_copy_tree(from, to);
  return {count_entries(to), core::tree_size(to)};
}

}  // namespace

Json BackupExportManager::export_project(const std::string& dev_project, const fs::path& export_dir,
                                         const std::string& admin_panel_option) {
  Json record = {{"success", false}, {"exported_files", 0}, {"export_size", 0}, {"export_path", ""},
                 {"errors", Json::array()}};
  Json& errors = record["errors"];
  if (!fs::is_directory(project_dir(dev_project))) {
    errors.push_back("Project " + dev_project + " not found");
    return record;
  }
  std::string project_type;
  std::string read_error;
  if (auto blotter = core::read_json_file(project_dir(dev_project) / "orvex_blotter.json", &read_error)) {
    if (blotter->is_object() && (*blotter)["project_type"].is_string()) project_type = (*blotter)["project_type"];
  } else {
    errors.push_back("Could not read project config: " + read_error);
  }
  // The folders written are checked too: one of them may already be a link into the data.
  for (const fs::path& target : {export_dir, export_dir / dev_project, export_dir / (dev_project + "_trip")}) {
    if (const std::string problem = overlap_problem(data_dir, target); !problem.empty()) {
      errors.push_back(problem);
      return record;
    }
  }
  try {
    fs::create_directories(export_dir);
    const fs::path destination = export_dir / dev_project;
    Copied copied;
    if (project_type == "html") {
      if (!fs::is_directory(trip_dir(dev_project))) {
        record["errors"] = Json::array({"Trip folder " + dev_project + "_trip not found"});
        return record;
      }
      copy_folder(trip_dir(dev_project), destination);
      admin_panel_patterns.clean_tree(destination, admin_panel_option, kCopyEnvironment);
      copied = {count_entries(destination), core::tree_size(destination)};
      _sync_trip_to_source(dev_project);
    } else {
      copied = copy_folder(project_dir(dev_project), destination);
      if (fs::is_directory(trip_dir(dev_project))) {
        const Copied trip = copy_folder(trip_dir(dev_project), export_dir / (dev_project + "_trip"));
        copied.entries += trip.entries;
        copied.bytes += trip.bytes;
      }
    }
    record["exported_files"] = copied.entries;
    record["export_size"] = copied.bytes;
    record["export_path"] = destination.string();
  } catch (const std::exception& error) {
    errors.push_back(error.what());
  }
  record["success"] = errors.empty();
  return record;
}

Json BackupExportManager::export_and_backup(const std::string& dev_project, const fs::path& /*export_dir*/,
                                            const std::string& admin_panel_option) {
  Json download = create_download_zip(dev_project, admin_panel_option);
  Json gitlab = backup_to_gitlab(dev_project);
  const bool overall = download["success"].get<bool>() || gitlab["success"].get<bool>();
  return Json{{"export_result", Json::object()},
              {"download_result", download},
              {"backup_result", gitlab},
              {"overall_success", overall}};
}

}  // namespace orvex::backups
