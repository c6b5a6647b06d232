/*
 * Moves a project into and out of the trash by setting a mark in its blotter and a matching record
 * in the session state; only permanent deletion removes the project and trip directories.
 * trash_project reads the blotter only to get its label. restore_project and
 * permanently_delete_project first pass through trashed_blotter, which refuses before anything is
 * written. Each action ends by saving the registry and writing a log line.
 */
#include "manage/trash.h"

#include "core/fs_util.h"
#include "core/times.h"
#include "http/refusal.h"
#include "projects/project_config.h"
#include "projects/project_folders.h"
#include "projects/record_fields.h"
#include "projects/registry.h"
#include "projects/session_state.h"
#include "projects/trash_marks.h"

namespace orvex::manage {

namespace {

// Unlike trashed_blotter, this returns nullopt both for an unreadable file and for a blotter that
// is not a JSON object, and the error text is dropped. trash_project then labels the project by
// its directory name instead of failing.
std::optional<Json> read_blotter(const fs::path& project_dir) {
  std::string error;
  std::optional<Json> blotter = core::read_json_file(project_dir / projects::kBlotterFileName, &error);
  if (blotter && !blotter->is_object()) return std::nullopt;
  return blotter;
}

// The error_code overload is used, so an error such as a denied permission counts as absent
// instead of throwing.
bool present(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// Restore and permanent delete accept only a project whose blotter carries the mark; the
// blotter is returned for its label. Refusals come before anything is changed.
Json trashed_blotter(const fs::path& project_dir) {
  if (!present(project_dir)) throw http::Refusal(404, "Project not found");
  const fs::path path = project_dir / projects::kBlotterFileName;
  if (!present(path)) throw http::Refusal(404, "Project blotter not found");
  std::string error;
  std::optional<Json> blotter = core::read_json_file(path, &error);
  // A blotter that exists but cannot be parsed throws a plain runtime_error, not a Refusal, so it
  // is not answered with a 4xx status.
  if (!blotter) throw std::runtime_error(error);
  if (!blotter->is_object()) throw std::runtime_error("the blotter is not a JSON object");
  // Only `is_trashed` counts as the mark. A blotter with just `trash-status` = "trashed" is
  // refused with 400, as the tests expect.
  if (!blotter->contains("is_trashed") || !truthy_value((*blotter)["is_trashed"])) {
    throw http::Refusal(400, "Project is not trashed");
  }
  return *blotter;
}

// Clears the session's current project when it is `label`; says whether it was.
bool clear_current_project_if(const fs::path& data_root, const std::string& label) {
  // The session is compared with the label, not the directory name. A project in directory a whose
  // project-name is "shown" is cleared when the session holds "shown".
  Json state = projects::read_micro_dot(data_root);
  const Json& current = state["current_project"];
  // A missing, null or non-string entry never matches, and in that case nothing is written back.
  if (!current.is_string() || current.get<std::string>() != label) return false;
  state["current_project"] = nullptr;
  projects::write_micro_dot(data_root, state);
  return true;
}

}  // namespace

std::string trash_label(const Json& blotter, const std::string& dev_project) {
  // For example, {"project-name": "Nice"} gives "Nice", while "" or null gives dev_project. A
  // non-string value such as a number goes through text_of. The key "project_name" is never read.
  if (blotter.is_object() && blotter.contains("project-name")) {
    const Json& name = blotter["project-name"];
    if (name.is_string() && !name.get<std::string>().empty()) return name.get<std::string>();
    if (!name.is_null() && !name.is_string()) return projects::text_of(name);
  }
  return dev_project;
}

std::string label_dir_name(const std::string& label, const std::string& dev_project) {
  // As the tests show, "", "../victim", "x/y" and ".." all give dev_project.
  return core::is_plain_name(label) ? label : dev_project;
}

bool truthy_value(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  // Numbers are compared as double, so 0 and 0.0 are false and 0.5 is true. Null falls through to
  // false.
  if (value.is_number()) return value.get<double>() != 0.0;
  if (value.is_string()) return !value.get_ref<const std::string&>().empty();
  if (value.is_array() || value.is_object()) return !value.empty();
  return false;
}

TrashOutcome trash_project(context::AppContext& context, const std::string& dev_project) {
  const fs::path project_dir = projects::get_project_paths(context, dev_project).project_dir;
  if (!present(project_dir)) throw http::Refusal(404, "Project not found");
  TrashOutcome outcome;
  const std::optional<Json> blotter = read_blotter(project_dir);
  // A missing or non-object blotter gives an empty object here, so the label becomes dev_project.
  outcome.label = trash_label(blotter.value_or(Json::object()), dev_project);
  // A directory without a blotter gets no mark but is still recorded below.
  projects::update_blotter_trash_status(project_dir, "trashed",
                                        Json{{"is_trashed", true}, {"trashed_at", core::now_iso()}});
  // The current project is cleared before the session record is added. Each call reads and writes
  // the session state in turn.
  outcome.was_current = clear_current_project_if(context.data_root, outcome.label);
  // The label is passed as both the dev_project and the name of the session record. Per the tests,
  // trashing twice still leaves a single record.
  projects::add_trashed_project(context.data_root, outcome.label, outcome.label, project_dir);
  projects::save_project_registry(context);
  projects::log_message(context, "system", " Project " + outcome.label + " marked as trashed");
  return outcome;
}

std::string restore_project(context::AppContext& context, const std::string& dev_project) {
  const fs::path project_dir = projects::get_project_paths(context, dev_project).project_dir;
  const std::string label = trash_label(trashed_blotter(project_dir), dev_project);
  projects::update_blotter_trash_status(project_dir, "active",
                                        Json{{"is_trashed", false}, {"restored_at", core::now_iso()}});
  projects::remove_trashed_project(context.data_root, dev_project);
  // The restored project goes to the head of the recent projects, and the earlier entries follow
  // it.
  projects::add_to_recent_projects(context.data_root, dev_project);
  projects::save_project_registry(context);
  projects::log_message(context, label, " Project restored from trash");
  return label;
}

std::string permanently_delete_project(context::AppContext& context, const std::string& dev_project) {
  const fs::path project_dir = projects::get_project_paths(context, dev_project).project_dir;
  const std::string label = trash_label(trashed_blotter(project_dir), dev_project);
  projects::remove_trashed_project(context.data_root, label);
  fs::remove_all(project_dir);
  // The trip directory's name comes from label_dir_name. A free-text label that is not a plain
  // name therefore removes dev_project's trip directory instead. With label "shown" in directory
  // a, the tests expect shown_trip to be removed and a_trip kept.
  projects::remove_trip_dir(context, label_dir_name(label, dev_project));
  projects::save_project_registry(context);
  projects::log_message(context, "system", " Project " + label + " permanently deleted");
  return label;
}

}  // namespace orvex::manage
