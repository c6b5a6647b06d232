/*
 * Reads the trash back from disk and clears the trash store. list_trash walks the project
 * directories under DATA, keeps those whose blotter carries a truthy is_trashed, and orders them
 * by trash time. empty_trash clears the session's trashed_projects before deleting
 * DATA/.orvex_trash. get_actual_trash_count counts from the loaded registry rather than from the
 * blotters, and catches every std::exception.
 */
#include <algorithm>
#include <iostream>
#include <vector>

#include "core/text.h"
#include "manage/trash.h"
#include "projects/project_config.h"
#include "projects/record_fields.h"
#include "projects/registry.h"
#include "projects/session_state.h"

namespace orvex::manage {

namespace {

// Project directories directly under DATA, by name so that equal trash times keep one
// steady order.
std::vector<fs::path> project_dirs(const fs::path& data) {
  std::vector<fs::path> dirs;
  std::error_code ec;
  // When DATA cannot be read, ec is set and the loop does not run, so the result is an empty list
  // rather than an error.
  for (const auto& entry : fs::directory_iterator(data, ec)) {
    const std::string name = entry.path().filename().string();
    // Hidden entries such as .orvex_trash and trip directories are dropped by name before any
    // file-system check.
    if (core::starts_with(name, ".") || core::ends_with(name, projects::kTripSuffix)) continue;
    std::error_code kind_error;
    if (!entry.is_directory(kind_error)) continue;
    if (!fs::exists(entry.path() / projects::kBlotterFileName, kind_error)) continue;
    dirs.push_back(entry.path());
  }
  std::sort(dirs.begin(), dirs.end());
  return dirs;
}

// The value of `key` when the blotter has one, else "unknown".
Json field_or_unknown(const Json& blotter, const char* key) {
  // A present non-null value is returned as it is, string or not, so project_type may hold any
  // JSON kind.
  if (!blotter.contains(key) || blotter[key].is_null()) return "unknown";
  return blotter[key];
}

int count_subdirectories(const fs::path& dir) {
  int count = 0;
  std::error_code ec;
  // Only direct children that are directories count. For one/deep, two and loose.txt the result is
  // 2.
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    std::error_code kind_error;
    if (entry.is_directory(kind_error)) ++count;
  }
  return count;
}

}  // namespace

Json list_trash(const context::AppContext& context) {
  std::vector<Json> items;
  for (const fs::path& dir : project_dirs(context.data)) {
    const std::optional<Json> blotter = core::read_json_file(dir / projects::kBlotterFileName);
    // Unreadable or non-object blotters are skipped one by one, so a single bad file does not fail
    // the whole list.
    if (!blotter || !blotter->is_object()) continue;
    if (!blotter->contains("is_trashed") || !truthy_value((*blotter)["is_trashed"])) continue;
    items.push_back(Json{{"dev_project", trash_label(*blotter, dir.filename().string())},
                         {"project_type", field_or_unknown(*blotter, "project-type")},
                         {"trashed_at", field_or_unknown(*blotter, "trashed_at")}});
  }
  // "unknown" sorts above every ISO time, so records without a time come first.
  std::stable_sort(items.begin(), items.end(), [](const Json& a, const Json& b) {
    // The order is descending text order. ISO times written in one format compare as text in the
    // same order as in time, so the later time comes first.
    return projects::text_of(a["trashed_at"]) > projects::text_of(b["trashed_at"]);
  });
  Json list = Json::array();
  for (Json& item : items) list.push_back(std::move(item));
  return list;
}

std::optional<int> empty_trash(context::AppContext& context) {
  const fs::path trash_dir = context.data / kTrashDirName;
  std::error_code ec;
  // Because symlink_status is used, a dangling link at this path counts as present. Absence gives
  // nullopt, so the caller can tell "no trash directory" apart from an empty one, which gives 0.
  if (!fs::exists(fs::symlink_status(trash_dir, ec))) return std::nullopt;
  const int count = count_subdirectories(trash_dir);
  Json state = projects::read_micro_dot(context.data_root);
  // The session entries are cleared before the removal. Blotter marks are left untouched, so
  // marked projects still appear in list_trash.
  state["trashed_projects"] = Json::array();
  projects::write_micro_dot(context.data_root, state);
  fs::remove_all(trash_dir);
  projects::log_message(context, "system",
                        " Emptied trash - " + std::to_string(count) + " projects permanently deleted");
  return count;
}

int get_actual_trash_count(context::AppContext& context) {
  // Any std::exception, including an unparsable registry file, yields 0 after a debug line.
  try {
    const Json registry = projects::load_project_registry(context);
    int count = 0;
    for (const auto& [key, record] : registry["projects"].items()) {
      if (projects::is_true(record, "is_trashed")) ++count;
    }
    std::cout << " DEBUG: Found " << count << " trashed projects in registry" << std::endl;
    return count;
  } catch (const std::exception& e) {
    std::cout << " DEBUG: Error getting trash count: " << e.what() << std::endl;
    return 0;
  }
}

}  // namespace orvex::manage
