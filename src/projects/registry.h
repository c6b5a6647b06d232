#pragma once
// The project registry: the in-memory map context.projects and DATA/project_registry.json.
// The blotters are the ground truth; every load recomputes each entry's state from disk.
#include <filesystem>
#include <optional>
#include <string>

#include "context/app_context.h"
#include "core/json_io.h"

namespace orvex::projects {

using Json = core::Json;
namespace fs = std::filesystem;

inline constexpr const char* kRegistryFileName = "project_registry.json";

fs::path registry_path(const context::AppContext& context);

// The file's top-level fields with `projects` replaced by the loaded records (stored fields
// plus the computed ones), `stats`, `total_projects` and `trash_count`. A missing file is
// rebuilt from the blotters and written first (a failure there is thrown); a bad file gives
// {projects: {}, total_projects: 0, stats: {}}.
Json load_project_registry(const context::AppContext& context);

// The computed fields of one loaded record (is_ready ... preview_urls), in their order.
// `stored` is the record as the file holds it.
Json computed_record_fields(const context::AppContext& context, const std::string& dev_project, const Json& stored);

// Readiness of a project directory: {is_ready, needs_install}.
struct Readiness {
  bool is_ready = false;
  bool needs_install = false;
};
Readiness project_readiness(const fs::path& project_dir, const std::string& project_type);

// Counts over loaded records: total, active, trashed, per type, exportable, deployable,
// trips, needs_install, ready, total_size_mb.
Json registry_stats(const Json& loaded_projects);

// A registry built from the blotters under DATA (ghosts without a trip directory and
// folders without a blotter are skipped); not written.
Json rebuild_registry_from_blotters(const context::AppContext& context);

// Writes `registry` when given; otherwise merges the in-memory map into the file (entries
// only in the file stay). Sets updated_at, orvex_version and total_projects. Throws when
// the file cannot be read (merge) or written.
void save_project_registry(const context::AppContext& context, std::optional<Json> registry = std::nullopt);

// Adds to the registry file every project folder under DATA that it does not list (a
// folder whose blotter names it and passes the creation checks); the blotters are the
// ground truth. Returns how many were added. A registry file that cannot be read is left
// as it is.
int register_unlisted_projects(const context::AppContext& context);

// Start-up: registers unlisted project folders, loads the registry into context.projects
// and lists it. Throws when a record
// lacks dev_project or project_type (the records are in context.projects by then).
void load_existing_projects(context::AppContext& context);

// Drops registry entries whose DATA/<dev_project> is not a directory, and moves the
// session's current project off a dropped one.
void sync_registry_with_filesystem(const context::AppContext& context);

// Copies blotter facts into DATA/<dev_project>_trip/orvex_dropper.json; false when either
// file is missing or the update failed.
bool sync_dropper_from_blotter(const context::AppContext& context, const std::string& dev_project);

// Whether a blotter marks its project as trashed (`trash-status` "trashed" or `is_trashed`
// true).
bool blotter_is_trashed(const Json& blotter);

// Rounds to two decimals, as sizes in megabytes are shown.
double round2(double value);

}  // namespace orvex::projects
