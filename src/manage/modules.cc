/*
 * Flips one admin module's enabled flag in a project's blotter file, then mirrors the blotter into
 * the trip's tracking file. The steps run in a fixed order: find and parse the blotter, check that
 * the module is registered, change the flag and last_modified, write the blotter, and only then
 * sync, so the copy reads what was just written.
 */
#include "manage/modules.h"

#include "core/times.h"
#include "http/refusal.h"
#include "projects/project_config.h"
#include "projects/registry.h"

namespace orvex::manage {

namespace fs = std::filesystem;
using Json = core::Json;

void set_module_enabled(const context::AppContext& context, const std::string& dev_project,
                        const std::string& module_id, bool enabled) {
  const fs::path path = projects::get_project_paths(context, dev_project).project_dir / projects::kBlotterFileName;
  std::error_code ec;
  // The error_code overload means a path that cannot be examined also counts as missing and gets
  // the 404.
  if (!fs::exists(path, ec)) throw http::Refusal(404, "Blotter not found");
  std::string error;
  std::optional<Json> blotter = core::read_json_file(path, &error);
  if (!blotter) throw std::runtime_error(error);
  if (!blotter->is_object()) throw std::runtime_error("the blotter is not a JSON object");
  // An id the project never registered is refused before anything is written: answering
  // success for it would claim a state the site never sees.
  const auto registered = blotter->find("admin_modules");
  if (registered == blotter->end() || !registered->is_object() || !registered->contains(module_id)) {
    throw http::Refusal(404, "Module '" + module_id + "' is not registered for this project");
  }
  Json& module = (*registered)[module_id];
  if (!module.is_object()) throw std::runtime_error("admin module '" + module_id + "' is not a JSON object");
  module["enabled"] = enabled;
  (*blotter)["last_modified"] = core::now_iso();
  core::write_json_file(path, *blotter);
  projects::sync_dropper_from_blotter(context, dev_project);
}

}  // namespace orvex::manage
