/*
 * Turns the registry file under the data folder into the registry the rest of the program works
 * with. load_project_registry rebuilds the file from blotters and writes it when it is missing,
 * then reads it. It keeps only entries whose key still names a path under the data folder,
 * overlays on each the fields computed_record_fields derives from disk, and adds the counts of
 * registry_stats. A read or parse failure ends in a fixed empty registry rather than an exception.
 * Apart from the rebuild, nothing here writes the file, so computed fields and dropped entries
 * reach it only through a later save.
 */
#include <sys/stat.h>

#include <cmath>
#include <iostream>

#include "core/fs_util.h"
#include "projects/project_config.h"
#include "projects/record_fields.h"
#include "projects/registry.h"

namespace orvex::projects {

namespace {

// Any filesystem error is swallowed into the error code and reads as absent, so an unreadable path
// counts as a missing one; files and directories alike pass.
bool path_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// Modification time as seconds since the epoch with its fraction; 0 when it cannot be read.
double mtime_seconds(const fs::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return 0.0;
  // Joins whole seconds and nanoseconds: tv_sec 100 with tv_nsec 500000000 gives 100.5.
  return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
}

// A blotter that is missing, unreadable or not an object becomes an empty object, so every
// contains() check in computed_record_fields falls back to its default.
Json read_blotter_or_empty(const fs::path& path) {
  std::optional<Json> blotter = core::read_json_file(path);
  return blotter && blotter->is_object() ? *blotter : Json::object();
}

// The shape returned when loading fails: no trash_count and an empty stats object, unlike a
// successful load.
Json empty_registry() {
  return Json{{"projects", Json::object()}, {"total_projects", 0}, {"stats", Json::object()}};
}

// A non-object projects map yields no projects, and a non-object record starts from an empty
// object. Computed fields replace stored fields of the same name, so a stored is_ready of true
// becomes false when the disk says so. Stored keys keep their places and new fields follow them.
Json load_projects_of(const context::AppContext& context, const Json& stored_projects) {
  Json loaded = Json::object();
  if (!stored_projects.is_object()) return loaded;
  for (const auto& [key, stored] : stored_projects.items()) {
    if (!path_exists(context.data / key)) continue;
    Json record = stored.is_object() ? stored : Json::object();
    const Json computed = computed_record_fields(context, key, record);
    for (const auto& [field, value] : computed.items()) record[field] = value;
    loaded[key] = std::move(record);
  }
  return loaded;
}

}  // namespace

fs::path registry_path(const context::AppContext& context) { return context.data / kRegistryFileName; }

// Rounds to two decimals: 0.126 gives round(12.6) / 100 = 0.13.
double round2(double value) { return std::round(value * 100.0) / 100.0; }

// A "trash-status" of "trashed" marks the blotter trashed even when is_trashed is false.
bool blotter_is_trashed(const Json& blotter) {
  return text_field(blotter, "trash-status") == "trashed" || is_true(blotter, "is_trashed");
}

Readiness project_readiness(const fs::path& project_dir, const std::string& project_type) {
  std::error_code ec;
  fs::path checked = project_dir;
  if (project_type == "gallery" && fs::is_directory(project_dir / "source", ec)) checked = project_dir / "source";
  if (path_exists(checked / "package.json")) {
    const bool installed = path_exists(checked / "node_modules");
    return {installed, !installed};
  }
  if (path_exists(checked / "index.html")) return {true, false};
  return {false, false};
}

// The stored record contributes only its project_type; everything else comes from the folder,
// blotter and trip folder. The order of assignments fixes the order of new fields in a loaded
// record.
Json computed_record_fields(const context::AppContext& context, const std::string& dev_project, const Json& stored) {
  const ProjectPaths paths = get_project_paths(context, dev_project);
  const fs::path blotter_path = paths.project_dir / kBlotterFileName;
  const Json blotter = read_blotter_or_empty(blotter_path);
  const Readiness readiness = project_readiness(paths.project_dir, text_field(stored, "project_type"));
  const bool trashed = blotter_is_trashed(blotter);
  const bool has_trip = path_exists(paths.trip_dir);
  const auto size = static_cast<double>(core::tree_size(paths.project_dir));
  const std::string base = "localhost:" + std::to_string(context.port());
  Json fields = Json::object();
  fields["is_ready"] = readiness.is_ready;
  fields["needs_install"] = readiness.needs_install;
  fields["is_trashed"] = trashed;
  fields["is_exportable"] = readiness.is_ready && !trashed;
  fields["is_deployable"] = readiness.is_ready && has_trip && !trashed;
  fields["has_trip"] = has_trip;
  fields["trip_path"] = has_trip ? Json(paths.trip_dir.string()) : Json(nullptr);
  fields["folder_size"] = static_cast<std::uint64_t>(size);
  // 1572864 bytes divided by 1048576 gives 1.5.
  fields["folder_size_mb"] = round2(size / 1048576.0);
  // Without a "trash-status" this reads "active", even when the blotter's is_trashed made
  // is_trashed true.
  fields["trash_status"] = blotter.contains("trash-status") ? blotter["trash-status"] : Json("active");
  fields["trashed_at"] = blotter.contains("trashed-at") ? blotter["trashed-at"] : Json(nullptr);
  fields["created_at"] = blotter.contains("created_at") ? blotter["created_at"] : Json(nullptr);
  // Uses the blotter's time when it exists, else the folder's; a failed stat gives 0.0.
  fields["last_modified"] = mtime_seconds(path_exists(blotter_path) ? blotter_path : paths.project_dir);
  fields["preview_urls"] = Json{{"subdomain", "http://" + dev_project + "." + base + "/"},
                                {"path_based", "http://" + base + "/p/" + dev_project + "/"}};
  return fields;
}

// Every counter starts at zero, so the full key set appears even with no projects. Only the four
// listed types have their own counter, and a record of any other type shows up in total and active
// or trashed only. total_size_mb sums the already rounded per-project sizes and rounds the sum
// again.
Json registry_stats(const Json& loaded_projects) {
  Json stats = {{"total", 0},      {"active", 0},     {"trashed", 0},    {"react", 0},
                {"html", 0},       {"gallery", 0},    {"tutorial", 0},   {"exportable", 0},
                {"deployable", 0}, {"trips", 0},      {"needs_install", 0}, {"ready", 0}};
  double size_mb = 0.0;
  const auto count = [&stats](const char* key, bool yes) {
    if (yes) stats[key] = stats[key].get<int>() + 1;
  };
  for (const auto& [key, record] : loaded_projects.items()) {
    const std::string type = text_field(record, "project_type");
    count("total", true);
    count("active", !is_true(record, "is_trashed"));
    count("trashed", is_true(record, "is_trashed"));
    for (const char* known : {"react", "html", "gallery", "tutorial"}) count(known, type == known);
    count("exportable", is_true(record, "is_exportable"));
    count("deployable", is_true(record, "is_deployable"));
    count("trips", is_true(record, "has_trip"));
    count("needs_install", is_true(record, "needs_install"));
    count("ready", is_true(record, "is_ready"));
    if (record.contains("folder_size_mb") && record["folder_size_mb"].is_number()) {
      size_mb += record["folder_size_mb"].get<double>();
    }
  }
  stats["total_size_mb"] = round2(size_mb);
  return stats;
}

Json load_project_registry(const context::AppContext& context) {
  const fs::path path = registry_path(context);
  // The rebuilt registry is written as the rebuild returned it and then goes through the same read
  // below as any existing file.
  if (!path_exists(path)) {
    std::cout << " Registry file missing - rebuilding from project blotters..." << std::endl;
    core::write_json_file(path, rebuild_registry_from_blotters(context));
    std::cout << " Registry rebuilt and saved to " << path.string() << std::endl;
  }
  try {
    std::string error;
    std::optional<Json> registry = core::read_json_file(path, &error);
    // Read failures and non-object content are thrown only to reach the catch below, which answers
    // with the empty registry.
    if (!registry) throw std::runtime_error(error);
    if (!registry->is_object()) throw std::runtime_error("registry file is not a JSON object");
    const Json stored = registry->contains("projects") ? (*registry)["projects"] : Json::object();
    Json loaded = load_projects_of(context, stored);
    Json stats = registry_stats(loaded);
    // The counts are copied before stats is moved. Other top-level fields of the file stay in
    // place; stats, total_projects and trash_count replace their old values or are appended after
    // them.
    const Json total = stats["total"], trashed = stats["trashed"];
    (*registry)["projects"] = std::move(loaded);
    (*registry)["stats"] = std::move(stats);
    (*registry)["total_projects"] = total;
    (*registry)["trash_count"] = trashed;
    return *registry;
  } catch (const std::exception& e) {
    std::cout << " Error loading project registry: " << e.what() << std::endl;
    return empty_registry();
  }
}

}  // namespace orvex::projects
