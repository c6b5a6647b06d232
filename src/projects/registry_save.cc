/*
 * Writes the registry file. Handed a registry, save_project_registry writes that. Handed none, it
 * merges the in-memory projects over the file's records through merged_with_memory and
 * stored_record, so a merge adds and replaces records but never removes one. Every write stamps
 * updated_at and the version and recounts. load_existing_projects is the start-up path: it
 * registers unlisted folders, loads the registry, copies its records into memory and lists them.
 */
#include <iostream>

#include "core/times.h"
#include "projects/record_fields.h"
#include "projects/registry.h"

namespace orvex::projects {

namespace {

// What the file keeps of an in-memory record: the record, plus where the pages find it.
Json stored_record(const context::AppContext& context, const std::string& key, const Json& record) {
  Json stored = record.is_object() ? record : Json::object();
  const std::string dev_project = has_value(stored, "dev_project") ? text_field(stored, "dev_project") : key;
  stored["dashboard_url"] = has_value(stored, "preview_url")
                                ? stored["preview_url"]
                                : Json("http://" + dev_project + ".localhost:" + std::to_string(context.port()) + "/");
  stored["folder_path"] = (context.data / dev_project).string();
  // last_accessed falls back to created_at, or to null when that is absent too.
  if (!has_value(stored, "last_accessed")) {
    stored["last_accessed"] = has_value(stored, "created_at") ? stored["created_at"] : Json(nullptr);
  }
  strip_ftp_passwords(stored);
  return stored;
}

// Without a file, the merge starts from an empty projects map. An unreadable file, or one without
// an object projects map, throws before anything is written. A memory record replaces the file's
// record of the same key as a whole; records only in the file stay untouched.
Json merged_with_memory(const context::AppContext& context, const fs::path& path) {
  Json registry = {{"projects", Json::object()}};
  std::error_code ec;
  if (fs::exists(path, ec)) {
    std::string error;
    std::optional<Json> file = core::read_json_file(path, &error);
    if (!file) throw std::runtime_error(error);
    if (!file->is_object() || !file->contains("projects") || !(*file)["projects"].is_object()) {
      throw std::runtime_error("registry file has no 'projects' map: " + path.string());
    }
    registry = std::move(*file);
  }
  Json& projects = registry["projects"];
  for (const auto& [key, record] : context.projects.items()) projects[key] = stored_record(context, key, record);
  return registry;
}

// The counts the file carries describe the projects it holds after this write, whatever
// the write added or dropped: `stats` keeps its form (the full set of a loaded registry,
// or the active and trashed counts of a rebuild), `trash_count` is kept in step with it.
void recount(Json& registry) {
  // total_projects is always set. Stats are rewritten only when they already exist as an object,
  // and a total key picks the form. The full form is recomputed with registry_stats from the
  // records' stored flags; the short form uses blotter_is_trashed on each record. Example: four
  // records, two trashed, give active 2 and trashed 2.
  const Json projects = registry.contains("projects") ? registry["projects"] : Json::object();
  registry["total_projects"] = projects.size();
  if (!registry.contains("stats") || !registry["stats"].is_object()) return;
  if (registry["stats"].contains("total")) {
    registry["stats"] = registry_stats(projects.is_object() ? projects : Json::object());
  } else {
    int trashed = 0;
    for (const auto& [key, record] : projects.items()) trashed += blotter_is_trashed(record) ? 1 : 0;
    registry["stats"] = {{"active", static_cast<int>(projects.size()) - trashed}, {"trashed", trashed}};
  }
  // trash_count is updated only where the registry already carries it.
  if (registry.contains("trash_count")) registry["trash_count"] = registry["stats"]["trashed"];
}

}  // namespace

void save_project_registry(const context::AppContext& context, std::optional<Json> registry) {
  const fs::path path = registry_path(context);
  // A handed-over registry is written as given, and the memory projects are then ignored.
  Json target = registry ? std::move(*registry) : merged_with_memory(context, path);
  // Checked before any field is set, so nothing is written for a non-object.
  if (!target.is_object()) throw std::runtime_error("a registry must be a JSON object");
  target["updated_at"] = core::now_iso();
  target["orvex_version"] = "2.0";
  recount(target);
  core::write_json_file(path, target);
  std::cout << " Updated project registry: " << path.string() << std::endl;
}

void load_existing_projects(context::AppContext& context) {
  // The registry is loaded after this call, so whatever it registers is part of this load.
  register_unlisted_projects(context);
  const Json registry = load_project_registry(context);
  const Json& loaded = registry["projects"];
  if (loaded.empty()) {
    std::cout << " No existing projects found" << std::endl;
    return;
  }
  // Memory records of the same key are replaced and others stay. All records are copied before the
  // checks below, so a record that fails them is already in memory when the exception leaves.
  for (const auto& [key, record] : loaded.items()) context.projects[key] = record;
  std::cout << " Loaded " << loaded.size() << " existing projects from registry" << std::endl;
  for (const auto& [key, record] : loaded.items()) {
    if (!record.is_object() || !record.contains("dev_project") || !record.contains("project_type")) {
      throw std::runtime_error("registry entry '" + key + "' lacks dev_project or project_type");
    }
    const char* state = is_true(record, "is_running") ? " Running" : " Stopped";
    std::cout << "    " << text_field(record, "dev_project") << " (" << text_field(record, "project_type")
              << ") - " << state << std::endl;
  }
}

}  // namespace orvex::projects
