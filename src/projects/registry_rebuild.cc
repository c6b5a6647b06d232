/*
 * Rebuilds the registry from the blotter files in the project folders of the data folder.
 * rebuild_registry_from_blotters walks candidate_folders in sorted name order and lets take_folder
 * add each usable blotter under its key, counting the active and trashed ones. The records are the
 * blotters themselves, with FTP passwords stripped, and stats takes the short form of active and
 * trashed counts only. The result is returned, not written.
 */
#include <algorithm>
#include <iostream>
#include <vector>

#include "core/text.h"
#include "core/times.h"
#include "projects/project_config.h"
#include "projects/project_folders.h"
#include "projects/record_fields.h"
#include "projects/registry.h"

namespace orvex::projects {

namespace {

// Project folders directly in DATA, by name so that rebuilds are reproducible. Trip
// directories and hidden folders are never projects; a folder whose own blotter names it is
// a project even when its name ends in the trip suffix.
std::vector<std::string> candidate_folders(const fs::path& data) {
  std::vector<std::string> names;
  // Iterating without an error code throws on failure; the caller has already checked that the
  // folder is a directory.
  for (const fs::directory_entry& entry : fs::directory_iterator(data)) {
    std::error_code ec;
    if (!entry.is_directory(ec)) continue;
    const std::string name = entry.path().filename().string();
    if (core::starts_with(name, ".")) continue;
    if (core::ends_with(name, kTripSuffix) && !is_project_folder(entry.path())) continue;
    names.push_back(name);
  }
  // Sorting makes the order of records and log lines independent of the directory listing.
  std::sort(names.begin(), names.end());
  return names;
}

// Adds the folder's blotter to `registry`; returns whether it was taken and trashed.
enum class Taken { kNo, kActive, kTrashed };

// Skips a folder, with a log line, when its blotter is missing, unreadable or not an object, or
// when no trip folder exists for its key. The key is the blotter's dev_project when it has one,
// else the folder name, so a folder can be listed under another name. A later folder in sorted
// order with the same key replaces the earlier record.
Taken take_folder(const context::AppContext& context, const std::string& name, Json& projects) {
  const fs::path blotter_path = context.data / name / kBlotterFileName;
  std::error_code ec;
  if (!fs::exists(blotter_path, ec)) {
    std::cout << "     No blotter found for " << name << " - skipping" << std::endl;
    return Taken::kNo;
  }
  std::string error;
  std::optional<Json> blotter = core::read_json_file(blotter_path, &error);
  if (blotter && !blotter->is_object()) error = "blotter is not a JSON object";
  if (!blotter || !blotter->is_object()) {
    std::cout << "    Failed to load blotter from " << name << ": " << error << std::endl;
    return Taken::kNo;
  }
  const std::string key = has_value(*blotter, "dev_project") ? text_field(*blotter, "dev_project") : name;
  if (!fs::exists(trip_dir_for(context, key), ec)) {
    std::cout << "    GHOST detected: " << key << " (no _trip folder) - skipping" << std::endl;
    return Taken::kNo;
  }
  // The trash check runs before the blotter is moved into the registry, since the moved-from
  // object cannot be read afterwards.
  strip_ftp_passwords(*blotter);
  const bool trashed = blotter_is_trashed(*blotter);
  projects[key] = std::move(*blotter);
  std::cout << "    Loaded: " << key << std::endl;
  return trashed ? Taken::kTrashed : Taken::kActive;
}

}  // namespace

Json rebuild_registry_from_blotters(const context::AppContext& context) {
  std::cout << " Rebuilding registry from project blotter files..." << std::endl;
  const std::string now = core::now_iso();
  // The initial shape, also returned unchanged when the data folder is missing.
  Json registry = {{"projects", Json::object()},
                   {"total_projects", 0},
                   {"stats", {{"active", 0}, {"trashed", 0}}},
                   {"created_at", now},
                   {"updated_at", now},
                   {"orvex_version", "2.0"}};
  std::error_code ec;
  if (!fs::is_directory(context.data, ec)) {
    std::cout << "  /data/ directory not found - creating empty registry" << std::endl;
    return registry;
  }
  int active = 0, trashed = 0;
  for (const std::string& name : candidate_folders(context.data)) {
    const Taken taken = take_folder(context, name, registry["projects"]);
    // Each comparison adds 0 or 1.
    active += taken == Taken::kActive;
    trashed += taken == Taken::kTrashed;
  }
  // The short form, without a total key; a later save's recount keeps this form.
  registry["stats"] = {{"active", active}, {"trashed", trashed}};
  registry["total_projects"] = registry["projects"].size();
  std::cout << " Rebuilt registry: " << registry["projects"].size() << " projects (" << active << " active, "
            << trashed << " trashed)" << std::endl;
  return registry;
}

}  // namespace orvex::projects
