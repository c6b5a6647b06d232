/*
 * Changes one project's registry entry. switch_project and remove_project load the registry file,
 * refuse a dev_project it lacks, edit the registry and save it whole. record_project_access works
 * on the in-memory project map instead. Removal deletes the project and trip directories before it
 * edits and saves the registry.
 */
#include "manage/project_entry.h"

#include "core/times.h"
#include "http/refusal.h"
#include "projects/project_config.h"
#include "projects/project_folders.h"
#include "projects/registry.h"

namespace orvex::manage {

namespace {

using Json = core::Json;
namespace fs = std::filesystem;

Json load_with_entry(const context::AppContext& context, const std::string& dev_project) {
  Json registry = projects::load_project_registry(context);
  if (!registry["projects"].contains(dev_project)) throw http::Refusal(404, "Project not found");
  return registry;
}

void remove_tree_if_present(const fs::path& path) {
  std::error_code ec;
  // With symlink_status, a dangling link still counts as present and is removed, while an error
  // during the check counts as absent.
  if (!fs::exists(fs::symlink_status(path, ec))) return;
  fs::remove_all(path);
}

}  // namespace

void switch_project(const context::AppContext& context, const std::string& dev_project) {
  Json registry = load_with_entry(context, dev_project);
  registry["current_project"] = dev_project;
  registry["last_switched"] = core::now_iso();
  projects::save_project_registry(context, std::move(registry));
}

void remove_project(const context::AppContext& context, const std::string& dev_project) {
  Json registry = load_with_entry(context, dev_project);
  const projects::ProjectPaths paths = projects::get_project_paths(context, dev_project);
  remove_tree_if_present(paths.project_dir);
  projects::remove_trip_dir(context, dev_project);
  registry["projects"].erase(dev_project);
  // current_project is set to null rather than erased, so the key stays in the file.
  if (registry.contains("current_project") && registry["current_project"] == dev_project) {
    registry["current_project"] = nullptr;
  }
  projects::save_project_registry(context, std::move(registry));
}

void record_project_access(context::AppContext& context, const std::string& dev_project) {
  if (!context.projects.contains(dev_project)) throw http::Refusal(404, "Project not found");
  context.projects[dev_project]["last_accessed"] = core::now_iso();
  projects::save_project_registry(context);
}

}  // namespace orvex::manage
