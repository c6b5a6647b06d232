#pragma once
// Which folders under DATA are projects, and the rules that keep one project's folder from
// ever being used as another project's trip directory.
//
// A project folder holds its own blotter: an orvex_blotter.json whose `dev_project` is the
// folder's name. A trip directory may hold a small orvex_blotter.json too (project name and
// edit token, written by the publishing side), but that one names no `dev_project` of its
// own, so the field tells the two apart.
#include <filesystem>
#include <optional>
#include <string>

#include "context/app_context.h"
#include "core/json_io.h"

namespace orvex::projects {

using Json = core::Json;
namespace fs = std::filesystem;

// The blotter of the project folder `dir`, or nullopt when `dir` is not one.
std::optional<Json> project_folder_blotter(const fs::path& dir);
bool is_project_folder(const fs::path& dir);

// Why a project named `dev_project` cannot be created next to the projects that exist, or
// nullopt: its trip directory would be another project's folder, or its own folder would be
// the trip directory of an existing project. `registry_projects` is the loaded registry's
// `projects` map.
std::optional<std::string> trip_dir_conflict(const fs::path& data, const std::string& dev_project,
                                             const Json& registry_projects);

// Deletes DATA/<name>_trip with everything in it, unless it is missing or is itself a project
// folder (then it is left alone and a console line says so). True when it deleted.
bool remove_trip_dir(const context::AppContext& context, const std::string& name);

}  // namespace orvex::projects
