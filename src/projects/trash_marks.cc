/*
 * Records trash and restore events in a project's blotter file and decides from a project record
 * whether it counts as trashed. The update reads the blotter, sets the status marks, applies any
 * extra fields, appends to trash-history and writes the whole object back, printing any failure
 * and returning false.
 */
#include "projects/trash_marks.h"

#include <iostream>

#include "core/text.h"
#include "core/times.h"
#include "projects/naming.h"
#include "projects/project_config.h"
#include "projects/record_fields.h"

namespace orvex::projects {

bool update_blotter_trash_status(const fs::path& project_dir, const std::string& status, const Json& extra_fields) {
  const fs::path path = project_dir / kBlotterFileName;
  std::error_code ec;
  // A missing blotter returns false without printing anything.
  if (!fs::exists(path, ec)) return false;
  try {
    std::string error;
    std::optional<Json> blotter = core::read_json_file(path, &error);
    if (!blotter) throw std::runtime_error(error);
    if (!blotter->is_object()) throw std::runtime_error("blotter is not a JSON object");
    const std::string now = core::now_iso();
    (*blotter)["trash-status"] = status;
    // Any other status only changes trash-status and the history.
    if (status == "trashed") {
      (*blotter)["trashed-at"] = now;
    } else if (status == "active") {
      (*blotter)["restored-at"] = now;
      blotter->erase("trashed-at");
    }
    if (extra_fields.is_object()) {
      // Applied after the marks, so an extra field with the same name overrides them.
      for (const auto& [key, value] : extra_fields.items()) (*blotter)[key] = value;
    }
    Json& history = (*blotter)["trash-history"];
    // operator[] inserts null for an absent key; that null and any other non-array value are
    // replaced by a fresh array.
    if (!history.is_array()) history = Json::array();
    history.push_back(Json{{"action", status}, {"timestamp", now}});
    core::write_json_file(path, *blotter);
    return true;
  } catch (const std::exception& e) {
    std::cout << " Error updating blotter trash status: " << e.what() << std::endl;
    return false;
  }
}

bool project_is_trashed(const Json& record) {
  if (is_true(record, "is_trashed")) return true;
  std::string status;
  if (has_value(record, "trash_status")) {
    status = text_field(record, "trash_status");
  } else if (has_value(record, "trash-status")) {
    status = text_field(record, "trash-status");
  }
  return unicode_lower(core::trim(status)) == "trashed";
}

}  // namespace orvex::projects
