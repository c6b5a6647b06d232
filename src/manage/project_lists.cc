/*
 * Selects records from a loaded registry by the boolean flags each record carries, and wraps the
 * results as answers. records_where and filter_projects walk a dev_project-to-record map in its
 * iteration order and return arrays. active_projects_answer keeps the map shape and copies each
 * record before adding last_checked, so the registry itself is not modified.
 */
#include "manage/project_lists.h"

#include "projects/record_fields.h"

namespace orvex::manage {

namespace {

const Json& records_of(const Json& registry) {
  // A static empty object lets records_of return a reference even when the registry has no usable
  // projects map.
  static const Json kNone = Json::object();
  if (!registry.is_object() || !registry.contains("projects") || !registry["projects"].is_object()) return kNone;
  return registry["projects"];
}

}  // namespace

bool is_active_record(const Json& record) { return !projects::is_true(record, "is_trashed"); }
bool is_trashed_record(const Json& record) { return projects::is_true(record, "is_trashed"); }
bool is_exportable_record(const Json& record) { return projects::is_true(record, "is_exportable"); }
bool is_deployable_record(const Json& record) { return projects::is_true(record, "is_deployable"); }

Json records_where(const Json& records, RecordTest test) {
  Json list = Json::array();
  if (!records.is_object()) return list;
  for (const auto& [key, record] : records.items()) {
    if (test(record)) list.push_back(record);
  }
  return list;
}

Json filter_projects(const Json& records, const ProjectFilter& filter) {
  Json list = Json::array();
  if (!records.is_object()) return list;
  for (const auto& [key, record] : records.items()) {
    // trashed_only replaces the active test instead of adding to it; with active_only and
    // trashed_only both true, only trashed records are kept.
    if (filter.trashed_only) {
      if (!is_trashed_record(record)) continue;
    } else if (filter.active_only && !is_active_record(record)) {
      continue;
    }
    if (filter.exportable_only && !is_exportable_record(record)) continue;
    if (filter.deployable_only && !is_deployable_record(record)) continue;
    list.push_back(record);
  }
  return list;
}

Json list_answer(Json list) {
  const std::size_t count = list.size();
  return Json{{"projects", std::move(list)}, {"count", count}};
}

Json active_projects_answer(const Json& registry, const std::string& checked_at) {
  Json active = Json::object();
  for (const auto& [key, record] : records_of(registry).items()) {
    if (!is_active_record(record)) continue;
    Json item = record;
    if (!checked_at.empty() && item.is_object()) item["last_checked"] = checked_at;
    active[key] = std::move(item);
  }
  // total counts only the active records, while stats is copied from the registry unchanged.
  const std::size_t total = active.size();
  const Json stats = registry.is_object() && registry.contains("stats") ? registry["stats"] : Json::object();
  return Json{{"projects", std::move(active)}, {"total_projects", total}, {"stats", stats}};
}

}  // namespace orvex::manage
