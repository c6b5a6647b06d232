#pragma once
// Choosing records of a loaded registry by their computed flags, in registry order, and
// the list answers the pages fill their tables from. Nothing here reads the disk.
#include <string>

#include "core/json_io.h"

namespace orvex::manage {

using Json = core::Json;

// A record passes a flag only when the flag is the boolean true; a missing flag is false.
bool is_active_record(const Json& record);
bool is_trashed_record(const Json& record);
bool is_exportable_record(const Json& record);
bool is_deployable_record(const Json& record);

using RecordTest = bool (*)(const Json& record);

// The records of `records` (dev_project -> record) that pass `test`, as a list.
Json records_where(const Json& records, RecordTest test);

// The filters of the filtered list. trashed_only wins over active_only; exportable_only and
// deployable_only narrow what is left.
struct ProjectFilter {
  bool active_only = true;
  bool exportable_only = false;
  bool deployable_only = false;
  bool trashed_only = false;
};
Json filter_projects(const Json& records, const ProjectFilter& filter);

// {projects: list, count: its length}.
Json list_answer(Json list);

// {projects: active records by dev_project, total_projects: their number, stats: the
// statistics over every record}. With `checked_at` set, each record gets `last_checked`.
Json active_projects_answer(const Json& registry, const std::string& checked_at = "");

}  // namespace orvex::manage
