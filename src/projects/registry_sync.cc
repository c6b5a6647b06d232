/*
 * Keeps the registry and related files in step with the disk. sync_registry_with_filesystem drops
 * registry entries whose key no longer names a directory and saves the loaded registry when it
 * dropped any. It then moves the current project in the session file off a removed one through
 * move_current_project_off. sync_dropper_from_blotter copies a project's blotter facts into the
 * dropper file in its trip folder. Failures on the session file and the dropper are logged and
 * return normally instead of throwing.
 */
#include <iostream>
#include <vector>

#include "core/times.h"
#include "projects/project_config.h"
#include "projects/record_fields.h"
#include "projects/registry.h"
#include "projects/session_state.h"

namespace orvex::projects {

namespace {

// Null prints as None; anything else prints as text_of renders it.
std::string shown(const Json& value) { return value.is_null() ? "None" : text_of(value); }

// A current project whose directory is gone moves to the first project left. The file is
// read as JSON directly: an older plain-text file is left as it is.
void move_current_project_off(const context::AppContext& context, const Json& kept) {
  // Nothing changes when the file is missing, has no current_project, or its current project is
  // still kept. Otherwise the first kept key in registry order takes its place, or null when none
  // are left. Other fields of the file stay. Any error, such as a plain-text file that is not
  // JSON, is logged and the file is left alone.
  const fs::path path = micro_dot_path(context.data_root);
  try {
    std::error_code ec;
    if (!fs::exists(path, ec)) return;
    std::string error;
    std::optional<Json> state = core::read_json_file(path, &error);
    if (!state) throw std::runtime_error(error);
    if (!state->is_object()) throw std::runtime_error("not a JSON object");
    if (!has_value(*state, "current_project")) return;
    const Json old = (*state)["current_project"];
    if (old.is_string() && kept.contains(old.get<std::string>())) return;
    const Json next = kept.empty() ? Json(nullptr) : Json(kept.begin().key());
    (*state)["current_project"] = next;
    core::write_json_file(path, *state);
    std::cout << " Updated current project: " << shown(old) << "  " << shown(next) << std::endl;
  } catch (const std::exception& e) {
    std::cout << " Could not update .micro-dot: " << e.what() << std::endl;
  }
}

}  // namespace

void sync_registry_with_filesystem(const context::AppContext& context) {
  // The load has already left out entries whose path is gone altogether and added computed fields,
  // so the loop below drops only paths that exist but are not directories, such as a folder
  // replaced by a file. Entries the load left out vanish from the file only when at least one
  // entry is dropped here and the loaded registry is saved.
  Json registry = load_project_registry(context);
  if (registry["projects"].empty()) return;
  Json kept = Json::object();
  int dropped = 0;
  for (const auto& [key, record] : registry["projects"].items()) {
    std::error_code ec;
    if (fs::is_directory(context.data / key, ec)) {
      kept[key] = record;
    } else {
      std::cout << " Removing dead registry entry: " << key << std::endl;
      ++dropped;
    }
  }
  if (dropped == 0) {
    std::cout << " Registry is already in sync with filesystem" << std::endl;
    return;
  }
  registry["projects"] = kept;
  // Saving the loaded registry writes its computed fields, full stats and trash_count into the
  // file.
  save_project_registry(context, std::move(registry));
  std::cout << " Registry cleaned: removed " << dropped << " dead entries" << std::endl;
  // Runs after the save, with the kept entries in registry order.
  move_current_project_off(context, kept);
}

// Returns false without touching anything unless both files exist; the dropper is never created
// here. The dropper is read only after the blotter parsed, so error holds the message of whichever
// read failed. Six fields are overwritten from the blotter, with empty text or an empty object
// where the blotter lacks them. All other dropper fields keep their values and places.
bool sync_dropper_from_blotter(const context::AppContext& context, const std::string& dev_project) {
  const fs::path blotter_path = context.data / dev_project / kBlotterFileName;
  const fs::path dropper_path = trip_dir_for(context, dev_project) / "orvex_dropper.json";
  std::error_code ec;
  if (!fs::exists(blotter_path, ec) || !fs::exists(dropper_path, ec)) return false;
  try {
    std::string error;
    std::optional<Json> blotter = core::read_json_file(blotter_path, &error);
    std::optional<Json> dropper = blotter ? core::read_json_file(dropper_path, &error) : std::nullopt;
    if (!blotter || !dropper) throw std::runtime_error(error);
    if (!blotter->is_object() || !dropper->is_object()) throw std::runtime_error("not a JSON object");
    const auto field_or = [&](const char* key, Json fallback) {
      return blotter->contains(key) ? (*blotter)[key] : std::move(fallback);
    };
    (*dropper)["project_name"] = field_or("dev_project", "");
    (*dropper)["project_type"] = field_or("project_type", "");
    (*dropper)["created_at"] = field_or("created_at", "");
    (*dropper)["last_modified"] = core::now_iso();
    (*dropper)["admin_modules"] = field_or("admin_modules", Json::object());
    (*dropper)["dropbox_config"] = field_or("dropbox_config", Json::object());
    core::write_json_file(dropper_path, *dropper);
    return true;
  } catch (const std::exception& e) {
    std::cout << " Error syncing dropper: " << e.what() << std::endl;
    return false;
  }
}

}  // namespace orvex::projects

