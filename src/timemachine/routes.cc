// The project time machine's endpoints: parse, call the operation, answer. Refusals answer
// {"success": false, "error": ...}.
#include "timemachine/routes.h"

#include "core/fs_util.h"
#include "http/http_error.h"
#include "projects/project_config.h"
#include "timemachine/compare.h"
#include "timemachine/project_snapshot.h"
#include "timemachine/reports.h"
#include "timemachine/route_helpers.h"
#include "timemachine/snapshot_ops.h"
#include "timemachine/snapshot_store.h"
#include "timemachine/system_routes.h"

namespace orvex::timemachine {

namespace {

using http::Reply;
using http::Request;

// The project's paths; 404 "Project not found" when its directory does not exist.
TmPaths existing_project(const context::AppContext& context, const std::string& dev_project) {
  std::error_code error;
  // The error_code overload makes an unreadable path count as "not a directory" instead of
  // throwing.
  if (!fs::is_directory(projects::get_project_paths(context, dev_project).project_dir, error)) {
    throw http::HttpError(404, "Project not found");
  }
  // In this file, only post_snapshot and get_snapshots go through this check; the other handlers
  // call _tm_paths directly.
  return _tm_paths(context, dev_project);
}

// The base body that each successful reply below extends with its own fields.
Json ok() {
  Json body = Json::object();
  body["success"] = true;
  return body;
}

// Every message passed here starts with a space, and the route tests compare the whole text.
void log(context::AppContext& context, const std::string& dev_project, const std::string& message) {
  projects::log_message(context, dev_project, message);
}

Reply post_snapshot(context::AppContext& context, Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  // The label defaults to "ui" when the form has no `label` field.
  const std::string label = request.form_or("label", "ui");
  // The existence check runs before the label check, so an unknown project answers 404 even when
  // its label is bad. Both checks run before take_project_snapshot, so a refused request writes
  // nothing; the route test checks that the tracking directory stays empty.
  existing_project(context, dev_project);
  // label_problem gives a message only for a bad label; the Refusal then answers 400 with success
  // false and that message.
  if (const auto problem = label_problem(label)) throw http::Refusal(400, *problem);
  const SnapshotResult result = take_project_snapshot(context, dev_project, label);
  log(context, dev_project, " Snapshot created: " + result.id + " (" + std::to_string(result.files_tracked) +
                                " files, " + std::to_string(result.files_ignored) + " ignored)");
  Json body = ok();
  body["id"] = result.id;
  body["files_tracked"] = result.files_tracked;
  body["files_ignored"] = result.files_ignored;
  return Reply::json(body);
}

Reply get_snapshots(context::AppContext& context, Request& request) {
  const TmPaths paths = existing_project(context, request.name_param("dev_project"));
  // The milestone ids are read once, and each listed summary is then flagged against them.
  const std::set<std::string> milestones = _tm_milestone_ids(paths.change_tracking);
  Json snapshots = _tm_list_snapshots(paths.change_tracking);
  for (Json& summary : snapshots) {
    // A summary whose id is missing or is not a string is flagged false instead of throwing on
    // get<std::string>.
    summary["milestone"] = summary["id"].is_string() && milestones.count(summary["id"].get<std::string>()) != 0;
  }
  Json body = ok();
  body["snapshots"] = std::move(snapshots);
  return Reply::json(body);
}

Reply post_restore_file(context::AppContext& context, Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  // A missing required field is refused with 422, as the route test for restore-file without
  // filePath shows.
  const std::string snapshot_id = request.form("snapshotId");
  const std::string file_path = request.form("filePath");
  const TmPaths paths = _tm_paths(context, dev_project);
  // restore_file returns the path of the backup it made of the current file, and the reply passes
  // that path back.
  const std::string backup = restore_file(paths.project_dir, paths.change_tracking, snapshot_id, file_path);
  Json body = ok();
  body["restored"] = file_path;
  body["from"] = snapshot_id;
  body["backup"] = backup;
  return Reply::json(body);
}

Reply post_mark(context::AppContext& context, Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  const std::string snapshot_id = request.form("snapshotId");
  // Both label and note may be absent, in which case they are empty strings.
  const std::string label = request.form_or("label", "");
  const std::string note = request.form_or("note", "");
  mark_milestone(_tm_paths(context, dev_project).change_tracking, snapshot_id, label, note);
  log(context, dev_project, " Marked milestone " + snapshot_id);
  Json body = ok();
  body["id"] = snapshot_id;
  return Reply::json(body);
}

Reply post_unmark(context::AppContext& context, Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  const std::string snapshot_id = request.form("snapshotId");
  unmark_milestone(_tm_paths(context, dev_project).change_tracking, snapshot_id);
  log(context, dev_project, " Unmarked milestone " + snapshot_id);
  Json body = ok();
  body["id"] = snapshot_id;
  return Reply::json(body);
}

Reply post_delete(context::AppContext& context, Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  const std::string snapshot_id = request.form("snapshotId");
  delete_snapshot(_tm_paths(context, dev_project).change_tracking, snapshot_id);
  log(context, dev_project, " Deleted snapshot " + snapshot_id);
  Json body = ok();
  body["deleted"] = snapshot_id;
  return Reply::json(body);
}

Reply post_prune(context::AppContext& context, Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  // A non-integer keepLast is refused with 422. A negative number passes through unchanged; the
  // route test expects kept -1 and nothing deleted.
  const long long keep_last = parse_keep_last(request.form_opt("keepLast"));
  const std::vector<std::string> deleted = prune_snapshots(_tm_paths(context, dev_project).change_tracking, keep_last);
  // The log gets a line only when something was pruned.
  if (!deleted.empty()) {
    log(context, dev_project, " Pruned " + std::to_string(deleted.size()) + " snapshots (kept last " +
                                  std::to_string(keep_last) + ", milestones preserved)");
  }
  Json body = ok();
  body["deleted"] = deleted;
  // `kept` echoes the requested number, not the count of snapshots that remain.
  body["kept"] = keep_last;
  return Reply::json(body);
}

Reply post_compare(context::AppContext& context, Request& request) {
  const TmPaths paths = _tm_paths(context, request.name_param("dev_project"));
  // Passing true lets the operation make indexes. The GET diff-file below passes false, so it only
  // uses indexes that already match.
  return with_index_fallback(true, [&](const IndexPolicy& policy) {
    const LastTwo last_two = load_last_two(paths.change_tracking, policy);
    // When fewer than two snapshots exist, this answers {"success": false, "error": "Need at least
    // two snapshots"}, as the route test shows.
    return Reply::json(comparison_json(last_two, compare_snapshots(last_two.before, last_two.after)));
  });
}

Reply get_diff_file(context::AppContext& context, Request& request) {
  const TmPaths paths = _tm_paths(context, request.name_param("dev_project"));
  const std::string before_id = request.query("before");
  const std::string after_id = request.query("after");
  const std::string path = request.query("path");
  const std::string& dev_project = request.name_param("dev_project");
  // A GET writes nothing: indexes are used when they match, never made.
  return with_index_fallback(false, [&](const IndexPolicy& policy) {
    const IndexedSnapshot before = load_indexed_snapshot(paths.change_tracking, before_id, policy);
    const IndexedSnapshot after = load_indexed_snapshot(paths.change_tracking, after_id, policy);
    return Reply::html(
        diff_page(before_id, after_id, path, before.content(path), after.content(path), false, dev_project));
  });
}

Reply post_save_report(context::AppContext& context, Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  const TmPaths paths = _tm_paths(context, dev_project);
  // The lambda only builds the name and the report; the file is written once, after
  // with_index_fallback returns.
  const auto [name, report] = with_index_fallback(true, [&](const IndexPolicy& policy) {
    const LastTwo last_two = load_last_two(paths.change_tracking, policy);
    const Comparison comparison = compare_snapshots(last_two.before, last_two.after);
    return std::make_pair(report_file_name(last_two, false), change_report(last_two, comparison, dev_project, false));
  });
  core::write_text_file(paths.change_tracking / name, report);
  // The report lies in change_tracking, so it is reachable under the project's
  // /files/<project>/change_tracking/ address.
  const std::string url = "/files/" + dev_project + "/change_tracking/" + name;
  log(context, dev_project, " Saved report: " + url);
  Json body = ok();
  body["report_url"] = url;
  return Reply::json(body);
}

Reply post_undo(context::AppContext& context, Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  const std::string file_path = request.form("filePath");
  // The project directory comes from get_project_paths here, not from _tm_paths.
  const UndoResult result = undo_last_restore(projects::get_project_paths(context, dev_project).project_dir, file_path);
  log(context, dev_project, " Undo restore for " + file_path);
  Json body = ok();
  body["restored"] = file_path;
  body["from_backup"] = result.from_backup.string();
  body["redo"] = result.redo.string();
  return Reply::json(body);
}

}  // namespace

void register_timemachine_routes(http::Router& router, context::AppContext& context) {
  const std::string base = "/api/project/{dev_project}/time-machine/";
  // bind turns a plain handler into a route callable that captures `context` by reference, so the
  // context must outlive the router.
  const auto bind = [&context](Reply (*handler)(context::AppContext&, Request&)) {
    return [&context, handler](Request& request) { return handler(context, request); };
  };
  // Refusals in this group answer {"success": false, "error": ...}. The tests show that HttpError,
  // such as the 404 "Project not found", answers {"detail": ...} instead.
  http::RouteGroup group(router, http::AnswerForm::kSuccessError);
  group.post(base + "snapshot", bind(post_snapshot));
  group.get(base + "snapshots", bind(get_snapshots));
  group.post(base + "restore-file", bind(post_restore_file));
  group.post(base + "milestone/mark", bind(post_mark));
  group.post(base + "milestone/unmark", bind(post_unmark));
  group.post(base + "delete-snapshot", bind(post_delete));
  group.post(base + "prune", bind(post_prune));
  group.post(base + "compare-last-two", bind(post_compare));
  group.get(base + "diff-file", bind(get_diff_file));
  group.post(base + "save-report-last-two", bind(post_save_report));
  group.post(base + "undo-last-restore", bind(post_undo));
  // The system's own routes under /api/orvex/time-machine/ are registered through the same call.
  register_system_timemachine_routes(router, context);
}

}  // namespace orvex::timemachine
