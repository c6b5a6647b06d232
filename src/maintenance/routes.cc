// Handlers of the maintenance utilities and the SSH upgrade: parse, call, answer. The
// utilities refuse and fail with {"error": ...}, the SSH upgrade's project routes refuse
// with {"detail": ...}.
#include "maintenance/routes.h"

#include "creation/ssh_user_config.h"
#include "http/refusal.h"
#include "maintenance/folder_sizes.h"
#include "maintenance/ssh_upgrade.h"
#include "maintenance/utilities.h"
#include "projects/registry.h"

namespace orvex::maintenance {

namespace {

using http::Reply;

// A fresh ORVEXUtilities is built for each request from the context and the user's home folder.
ORVEXUtilities utilities(const context::AppContext& context) {
  return ORVEXUtilities(context.code_root, context.data_root, creation::user_home());
}

// The registry is rebuilt and written before the answer. Its total is shown through dump, so a
// number appears as plain digits.
Reply post_rebuild_registry(context::AppContext& context) {
  const Json registry = projects::rebuild_registry_from_blotters(context);
  core::write_json_file(projects::registry_path(context), registry);
  return Reply::json(Json{{"success", true},
                          {"message", "Registry rebuilt with " + registry["total_projects"].dump() + " projects"},
                          {"stats", registry["stats"]}});
}

// `top` defaults to 10, and a negative value leaves that many off the end. A missing project is
// refused with 404 here, before analyze_folder_sizes would throw on it.
Reply get_folder_sizes(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  const long long top = request.query_int("top", 10);
  const fs::path project_dir = context.data / dev_project;
  if (!fs::is_directory(project_dir)) throw http::Refusal(404, "Project not found");
  return Reply::json(analyze_folder_sizes(project_dir, top));
}

// Refuses with 404 when the project folder is missing, then again when it has no project data. A
// failed backup answers 400 with the result's error text, or "Unknown error" when that is missing
// or not a string.
Reply post_backup_via_api(context::AppContext& context, const http::Request& request) {
  const std::string& pid = request.name_param("pid");
  if (!fs::is_directory(context.data / pid)) throw http::Refusal(404, "Project not found");
  const std::optional<Json> data = get_project_data(context, pid);
  if (!data) throw http::Refusal(404, "Project data not found");
  const Json result = backup_via_api(context, pid, *data);
  if (result["success"].get<bool>()) return Reply::json(result);
  const std::string error = result.contains("error") && result["error"].is_string()
                                ? result["error"].get<std::string>()
                                : "Unknown error";
  return Reply::json(Json{{"success", false}, {"error", error}}, 400);
}

// The project folder is checked before the reason, so an unknown project answers 404 whatever the
// reason. A reason that needs no upgrade answers 400, and a failed upgrade answers 500.
Reply post_upgrade_to_ssh(context::AppContext& context, const http::Request& request) {
  const std::string& pid = request.name_param("pid");
  const std::string reason = request.form("trigger_reason");
  if (!fs::is_directory(context.data / pid)) throw http::Refusal(404, "Project not found");
  if (!should_trigger_ssh_upgrade(reason)) {
    return Reply::json(
        Json{{"success", false}, {"error", "Action '" + reason + "' does not require SSH upgrade"}}, 400);
  }
  const Json result = trigger_ssh_upgrade(context, pid, reason);
  return Reply::json(result, result["success"].get<bool>() ? 200 : 500);
}

}  // namespace

void register_maintenance_routes(http::Router& router, context::AppContext& context) {
  // Routes added through `tools` and `upgrades` differ only in the AnswerForm given here. Every
  // handler holds `context` by reference, so the context must outlive the router.
  http::RouteGroup tools(router, http::AnswerForm::kError);
  http::RouteGroup upgrades(router, http::AnswerForm::kDetail);
  tools.post(
      "/api/utilities/cleanup-ssh",
      [&context](http::Request& r) {
        // Without `dev_project` every name containing "orvex" is a candidate, so all projects'
        // keys and host blocks are cleaned.
        return Reply::json(utilities(context).cleanup_ssh_keys(r.query_opt("dev_project")));
      },
      http::OnFailure("SSH cleanup failed: "));
  // What each clean-up would delete, for the page to show before it asks.
  tools.get("/api/utilities/cleanup-ssh/preview", [&context](http::Request& r) {
    return Reply::json(utilities(context).preview_ssh_cleanup(r.query_opt("dev_project")));
  });
  tools.get("/api/utilities/cleanup-demo/preview",
            [&context](http::Request&) { return Reply::json(utilities(context).preview_demo_cleanup()); });
  tools.post("/api/utilities/cleanup-demo",
             [&context](http::Request&) { return Reply::json(utilities(context).cleanup_demo_projects()); },
             http::OnFailure("Demo cleanup failed: "));
  tools.post(
      "/api/utilities/sync-registry",
      [&context](http::Request&) {
        projects::sync_registry_with_filesystem(context);
        return Reply::json(Json{{"success", true}, {"message", "Registry synced with filesystem"}});
      },
      http::OnFailure("Registry sync failed: "));
  tools.post("/api/utilities/rebuild-registry", [&context](http::Request&) { return post_rebuild_registry(context); },
             http::OnFailure("Registry rebuild failed: "));
  // Uses `{dev_project}`; the upgrade routes below use `{pid}` for the same folder name.
  tools.get("/api/project/{dev_project}/folder-sizes",
            [&context](http::Request& r) { return get_folder_sizes(context, r); },
            http::OnFailure("Failed to analyze folder sizes: "));
  tools.get("/api/utilities/info",
            [&context](http::Request&) { return Reply::json(utilities(context).get_system_info()); },
            http::OnFailure("Info retrieval failed: "));
  // These two handlers build their own 400 and 500 answers.
  upgrades.post("/api/project/{pid}/backup-via-api",
                [&context](http::Request& r) { return post_backup_via_api(context, r); });
  upgrades.post("/api/project/{pid}/upgrade-to-ssh",
                [&context](http::Request& r) { return post_upgrade_to_ssh(context, r); });
}

}  // namespace orvex::maintenance
