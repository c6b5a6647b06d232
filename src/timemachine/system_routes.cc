// The system time machine's endpoints. Progress goes to the console only: there is no
// project log for the system.
#include "timemachine/system_routes.h"

#include <iostream>

#include "core/text.h"
#include "http/http_error.h"
#include "timemachine/compare.h"
#include "timemachine/reports.h"
#include "timemachine/route_helpers.h"
#include "timemachine/snapshot_ops.h"
#include "timemachine/snapshot_store.h"
#include "timemachine/system_snapshots.h"

namespace orvex::timemachine {

namespace {

using http::Reply;
using http::Request;

// Every success body starts as {"success": true}, and each handler adds its own members.
Json ok() {
  Json body = Json::object();
  body["success"] = true;
  return body;
}

// std::endl flushes, so each progress line reaches the console at once.
void say(const std::string& line) {
  std::cout << line << std::endl;
}

// The label defaults to "system" when the form has none. label_problem returns a message for a
// label it refuses, and that message becomes a 400 Refusal before any file is collected.
Reply post_snapshot(context::AppContext& context, Request& request) {
  const std::string label = request.form_or("label", "system");
  if (const auto problem = label_problem(label)) throw http::Refusal(400, *problem);
  const SnapshotResult result = take_system_snapshot(context, label);
  say(" System snapshot created: " + result.id + " (" + std::to_string(result.files_tracked) + " files)");
  Json body = ok();
  body["id"] = result.id;
  body["files_tracked"] = result.files_tracked;
  body["message"] = "System snapshot created: " + result.id;
  return Reply::json(body);
}

// Lists the system tracking folder and tags each summary with its milestone flag and the fixed
// type "system".
Reply get_snapshots(context::AppContext& context, Request&) {
  const fs::path tracking = _tm_system_paths(context).change_tracking;
  const std::set<std::string> milestones = _tm_milestone_ids(tracking);
  Json snapshots = _tm_list_snapshots(tracking);
  for (Json& summary : snapshots) {
    // The id is checked to be a string before get<std::string>, so only string ids are looked up,
    // and any other id is reported as no milestone.
    summary["milestone"] = summary["id"].is_string() && milestones.count(summary["id"].get<std::string>()) != 0;
    summary["type"] = "system";
  }
  Json body = ok();
  body["snapshots"] = std::move(snapshots);
  return Reply::json(body);
}

// The comparison and its JSON are built inside the lambda that with_index_fallback runs with an
// IndexPolicy. "type" is set on the result afterwards, outside the lambda.
Reply post_compare(context::AppContext& context, Request&) {
  const fs::path tracking = _tm_system_paths(context).change_tracking;
  Json body = with_index_fallback(true, [&](const IndexPolicy& policy) {
    const LastTwo last_two = load_last_two(tracking, policy);
    return comparison_json(last_two, compare_snapshots(last_two.before, last_two.after));
  });
  body["type"] = "system";
  return Reply::json(body);
}

// The before, after and path query values are used as given. Both snapshots are loaded by id under
// the same policy, and the page shows the same path's content from each.
Reply get_diff_file(context::AppContext& context, Request& request) {
  const std::string before_id = request.query("before");
  const std::string after_id = request.query("after");
  const std::string path = request.query("path");
  const fs::path tracking = _tm_system_paths(context).change_tracking;
  return with_index_fallback(false, [&](const IndexPolicy& policy) {
    const IndexedSnapshot before = load_indexed_snapshot(tracking, before_id, policy);
    const IndexedSnapshot after = load_indexed_snapshot(tracking, after_id, policy);
    return Reply::html(diff_page(before_id, after_id, path, before.content(path), after.content(path), true));
  });
}

// restore_file takes the file from the given snapshot into the data root. The string it returns is
// sent back to the client as "backup".
Reply post_restore_file(context::AppContext& context, Request& request) {
  const std::string snapshot_id = request.form("snapshotId");
  const std::string file_path = request.form("filePath");
  const SystemPaths paths = _tm_system_paths(context);
  const std::string backup = restore_file(paths.data_root, paths.change_tracking, snapshot_id, file_path);
  say(" System file restored " + file_path + " from " + snapshot_id);
  Json body = ok();
  body["restored"] = file_path;
  body["from"] = snapshot_id;
  body["backup"] = backup;
  return Reply::json(body);
}

// undo_last_restore works on the data root by file path alone, with no snapshot id. Both paths in
// its result go back as strings.
Reply post_undo(context::AppContext& context, Request& request) {
  const std::string file_path = request.form("filePath");
  const UndoResult result = undo_last_restore(_tm_system_paths(context).data_root, file_path);
  say(" System undo restore for " + file_path);
  Json body = ok();
  body["restored"] = file_path;
  body["from_backup"] = result.from_backup.string();
  body["redo"] = result.redo.string();
  return Reply::json(body);
}

// Label and note are optional and default to empty. The record is marked with type "system", which
// the system snapshot test expects as the record's last member.
Reply post_mark(context::AppContext& context, Request& request) {
  const std::string snapshot_id = request.form("snapshotId");
  const std::string label = request.form_or("label", "");
  const std::string note = request.form_or("note", "");
  mark_milestone(_tm_system_paths(context).change_tracking, snapshot_id, label, note, "system");
  say(" System milestone marked: " + snapshot_id);
  Json body = ok();
  body["id"] = snapshot_id;
  return Reply::json(body);
}

Reply post_unmark(context::AppContext& context, Request& request) {
  const std::string snapshot_id = request.form("snapshotId");
  unmark_milestone(_tm_system_paths(context).change_tracking, snapshot_id);
  say(" System milestone unmarked: " + snapshot_id);
  Json body = ok();
  body["id"] = snapshot_id;
  return Reply::json(body);
}

// delete_snapshot receives the id unchecked; any refusal comes from that call.
Reply post_delete(context::AppContext& context, Request& request) {
  const std::string snapshot_id = request.form("snapshotId");
  delete_snapshot(_tm_system_paths(context).change_tracking, snapshot_id);
  say(" System snapshot deleted: " + snapshot_id);
  Json body = ok();
  body["deleted"] = snapshot_id;
  return Reply::json(body);
}

// parse_keep_last turns the optional keepLast field into a count. prune_snapshots returns the ids
// it removed, and the console line is printed only when at least one was removed. "kept" echoes
// the requested count, not the number of snapshots left.
Reply post_prune(context::AppContext& context, Request& request) {
  const long long keep_last = parse_keep_last(request.form_opt("keepLast"));
  const std::vector<std::string> deleted = prune_snapshots(_tm_system_paths(context).change_tracking, keep_last);
  if (!deleted.empty()) {
    say(" System pruned " + std::to_string(deleted.size()) + " snapshots (kept last " + std::to_string(keep_last) +
        ", milestones preserved)");
  }
  Json body = ok();
  body["deleted"] = deleted;
  body["kept"] = keep_last;
  return Reply::json(body);
}

Reply post_save_report(context::AppContext& context, Request&) {
  const fs::path tracking = _tm_system_paths(context).change_tracking;
  // The report name and HTML are both built inside the lambda, and the file is written only after
  // it returns. A comparison that throws therefore leaves no report file.
  const auto [name, report] = with_index_fallback(true, [&](const IndexPolicy& policy) {
    const LastTwo last_two = load_last_two(tracking, policy);
    const Comparison comparison = compare_snapshots(last_two.before, last_two.after);
    return std::make_pair(report_file_name(last_two, true), change_report(last_two, comparison, "", true));
  });
  core::write_text_file(tracking / name, report);
  // The encoded name is appended to kSystemReportRoute, so the returned URL is exactly the one
  // get_report answers.
  const std::string url = kSystemReportRoute + url_encode(name);
  say(" System report saved: " + url);
  Json body = ok();
  body["report_url"] = url;
  return Reply::json(body);
}

// Saved system reports lie outside the /files mount (which serves DATA only), so they are
// served here: one plain file name, a system report and nothing else of the directory.
Reply get_report(context::AppContext& context, Request& request) {
  const std::string& name = request.name_param("file_name");
  // Any name other than SYSTEM_REPORT_*.html is a 404 before the disk is touched, so snapshot JSON
  // and milestone files in the same folder cannot be fetched this way.
  if (!core::starts_with(name, "SYSTEM_REPORT_") || !core::ends_with(name, ".html")) {
    throw http::HttpError(404, "Report not found");
  }
  // This is the same folder _tm_system_paths uses, context.change_tracking/system, but it is not
  // created here.
  const fs::path file = context.change_tracking / "system" / name;
  std::error_code error;
  // The error_code overload keeps a failed status query from throwing. A missing file, a folder or
  // an unreadable entry all answer 404.
  if (!fs::is_regular_file(file, error)) throw http::HttpError(404, "Report not found");
  return Reply::send_file(file);
}

}  // namespace

void register_system_timemachine_routes(http::Router& router, context::AppContext& context) {
  const std::string base = "/api/orvex/time-machine/";
  // bind captures context by reference into every route lambda, so the AppContext must outlive the
  // router that holds them.
  const auto bind = [&context](Reply (*handler)(context::AppContext&, Request&)) {
    return [&context, handler](Request& request) { return handler(context, request); };
  };
  // One group registers every system endpoint, with answers in its success/error form. Some routes
  // also pass OnFailure, with or without a message prefix.
  http::RouteGroup group(router, http::AnswerForm::kSuccessError);
  group.post(base + "snapshot", bind(post_snapshot), http::OnFailure("Failed to create system snapshot: "));
  group.get(base + "snapshots", bind(get_snapshots), http::OnFailure("Failed to list snapshots: "));
  group.post(base + "compare-last-two", bind(post_compare), http::OnFailure("System comparison failed: "));
  group.get(base + "diff-file", bind(get_diff_file));
  group.post(base + "restore-file", bind(post_restore_file));
  group.post(base + "undo-last-restore", bind(post_undo));
  group.post(base + "milestone/mark", bind(post_mark), http::OnFailure());
  group.post(base + "milestone/unmark", bind(post_unmark));
  group.post(base + "delete-snapshot", bind(post_delete), http::OnFailure());
  group.post(base + "prune", bind(post_prune));
  group.post(base + "save-report-last-two", bind(post_save_report));
  // The report route is the only one built on kSystemReportRoute instead of base. Its {file_name}
  // parameter is the one get_report reads.
  group.get(std::string(kSystemReportRoute) + "{file_name}", bind(get_report));
}

}  // namespace orvex::timemachine
