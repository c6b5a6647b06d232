/*
 * Decides which folders under DATA are projects and keeps trip directories from clashing with
 * them. project_folder_blotter is the single test. trip_dir_conflict and remove_trip_dir both rely
 * on it, so a folder whose own blotter names it is not deleted by remove_trip_dir.
 */
#include "projects/project_folders.h"

#include <iostream>

#include "core/text.h"
#include "projects/project_config.h"
#include "projects/record_fields.h"

namespace orvex::projects {

std::optional<Json> project_folder_blotter(const fs::path& dir) {
  std::error_code ec;
  const fs::path file = dir / kBlotterFileName;
  // The error_code overload turns an unreadable path into false instead of an exception.
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  std::optional<Json> blotter = core::read_json_file(file);
  if (!blotter || !blotter->is_object()) return std::nullopt;
  const std::string name = dir.filename().string();
  // A path ending in a separator has an empty filename and is refused. Otherwise the blotter's
  // dev_project must equal the folder name, so a copied blotter does not make its folder a
  // project.
  if (name.empty() || text_field(*blotter, "dev_project") != name) return std::nullopt;
  return blotter;
}

bool is_project_folder(const fs::path& dir) { return project_folder_blotter(dir).has_value(); }

std::optional<std::string> trip_dir_conflict(const fs::path& data, const std::string& dev_project,
                                             const Json& registry_projects) {
  const std::string trip_name = dev_project + kTripSuffix;
  if (is_project_folder(data / trip_name)) {
    return "Cannot create project '" + dev_project + "': its preview folder " + trip_name +
           " is the project '" + trip_name + "'";
  }
  // Example: for zeta_trip the owner is zeta, and the name is refused when zeta is registered or
  // is a project folder. A bare _trip leaves no owner and passes.
  if (!core::ends_with(dev_project, kTripSuffix)) return std::nullopt;
  const std::string owner = dev_project.substr(0, dev_project.size() - std::string(kTripSuffix).size());
  if (owner.empty()) return std::nullopt;
  const bool registered = registry_projects.is_object() && registry_projects.contains(owner);
  if (registered || is_project_folder(data / owner)) {
    return "Cannot create project '" + dev_project + "': the name is the preview folder of project '" + owner + "'";
  }
  return std::nullopt;
}

bool remove_trip_dir(const context::AppContext& context, const std::string& name) {
  const fs::path trip = trip_dir_for(context, name);
  std::error_code ec;
  // symlink_status makes a dangling link count as present, so such a link is removed too.
  if (!fs::exists(fs::symlink_status(trip, ec))) return false;
  if (is_project_folder(trip)) {
    std::cout << " Kept " << trip.string() << ": it is a project of its own, not a trip folder" << std::endl;
    return false;
  }
  fs::remove_all(trip);
  return true;
}

}  // namespace orvex::projects
