// Handlers of the maintenance utilities and the SSH upgrade: parse, call, answer.
#include "maintenance/routes.h"

#include "creation/ssh_user_config.h"
#include "http/http_error.h"
#include "http/error_answer.h"
#include "maintenance/folder_sizes.h"
#include "maintenance/ssh_upgrade.h"
#include "maintenance/utilities.h"
#include "projects/registry.h"

namespace orvex::maintenance {

namespace {

using http::answer_error_500;
using http::Reply;

ORVEXUtilities utilities(const context::AppContext& context) {
  return ORVEXUtilities(context.code_root, context.data_root, creation::user_home());
}

Reply post_cleanup_ssh(context::AppContext& context, const http::Request& request) {
  return answer_error_500("SSH cleanup failed: ", [&] {
    return Reply::json(utilities(context).cleanup_ssh_keys(request.query_opt("dev_project")));
  });
}

Reply post_cleanup_demo(context::AppContext& context) {
  return answer_error_500("Demo cleanup failed: ",
                 [&] { return Reply::json(utilities(context).cleanup_demo_projects()); });
}

Reply post_sync_registry(context::AppContext& context) {
  return answer_error_500("Registry sync failed: ", [&] {
    projects::sync_registry_with_filesystem(context);
    return Reply::json(Json{{"success", true}, {"message", "Registry synced with filesystem"}});
  });
}

Reply post_rebuild_registry(context::AppContext& context) {
  return answer_error_500("Registry rebuild failed: ", [&] {
    const Json registry = projects::rebuild_registry_from_blotters(context);
    core::write_json_file(projects::registry_path(context), registry);
    return Reply::json(
        Json{{"success", true},
             {"message", "Registry rebuilt with " + registry["total_projects"].dump() + " projects"},
             {"stats", registry["stats"]}});
  });
}

Reply get_folder_sizes(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  const long long top = request.query_int("top", 10);
  const fs::path project_dir = context.data / dev_project;
  if (!fs::is_directory(project_dir)) return Reply::json(Json{{"error", "Project not found"}}, 404);
  return answer_error_500("Failed to analyze folder sizes: ",
                 [&] { return Reply::json(analyze_folder_sizes(project_dir, top)); });
}

Reply get_info(context::AppContext& context) {
  return answer_error_500("Info retrieval failed: ",
                 [&] { return Reply::json(utilities(context).get_system_info()); });
}

Reply post_backup_via_api(context::AppContext& context, const http::Request& request) {
  const std::string& pid = request.name_param("pid");
  if (!fs::is_directory(context.data / pid)) throw http::HttpError(404, "Project not found");
  const std::optional<Json> data = get_project_data(context, pid);
  if (!data) throw http::HttpError(404, "Project data not found");
  const Json result = backup_via_api(context, pid, *data);
  if (result["success"].get<bool>()) return Reply::json(result);
  const std::string error = result.contains("error") && result["error"].is_string()
                                ? result["error"].get<std::string>()
                                : "Unknown error";
  return Reply::json(Json{{"success", false}, {"error", error}}, 400);
}

Reply post_upgrade_to_ssh(context::AppContext& context, const http::Request& request) {
  const std::string& pid = request.name_param("pid");
  const std::string reason = request.form("trigger_reason");
  if (!fs::is_directory(context.data / pid)) throw http::HttpError(404, "Project not found");
  if (!should_trigger_ssh_upgrade(reason)) {
    return Reply::json(
        Json{{"success", false}, {"error", "Action '" + reason + "' does not require SSH upgrade"}}, 400);
  }
  const Json result = trigger_ssh_upgrade(context, pid, reason);
  return Reply::json(result, result["success"].get<bool>() ? 200 : 500);
}

}  // namespace

void register_maintenance_routes(http::Router& router, context::AppContext& context) {
  router.post("/api/utilities/cleanup-ssh",
              [&context](http::Request& r) { return post_cleanup_ssh(context, r); });
  // What each clean-up would delete, for the page to show before it asks.
  router.get("/api/utilities/cleanup-ssh/preview", [&context](http::Request& r) {
    return Reply::json(utilities(context).preview_ssh_cleanup(r.query_opt("dev_project")));
  });
  router.get("/api/utilities/cleanup-demo/preview",
             [&context](http::Request&) { return Reply::json(utilities(context).preview_demo_cleanup()); });
  router.post("/api/utilities/cleanup-demo",
              [&context](http::Request&) { return post_cleanup_demo(context); });
  router.post("/api/utilities/sync-registry",
              [&context](http::Request&) { return post_sync_registry(context); });
  router.post("/api/utilities/rebuild-registry",
              [&context](http::Request&) { return post_rebuild_registry(context); });
  router.get("/api/project/{dev_project}/folder-sizes",
             [&context](http::Request& r) { return get_folder_sizes(context, r); });
  router.get("/api/utilities/info", [&context](http::Request&) { return get_info(context); });
  router.post("/api/project/{pid}/backup-via-api",
              [&context](http::Request& r) { return post_backup_via_api(context, r); });
  router.post("/api/project/{pid}/upgrade-to-ssh",
              [&context](http::Request& r) { return post_upgrade_to_ssh(context, r); });
}

}  // namespace orvex::maintenance
