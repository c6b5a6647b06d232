/*
 * Serves project creation and the project and log lookups over HTTP. A create request runs a
 * validation score check, fills form defaults, syncs the registry with the filesystem and calls
 * create_complete_project. On success it saves the registry, marks the project as current and
 * recent in the state file, fires on_project_created when set, and answers with preview and
 * dashboard addresses. The lookups only read context.projects and context.logs.
 */
#include "creation/creation_routes.h"

#include "core/loop_lock.h"
#include "creation/pipeline.h"
#include "health/validator.h"
#include "http/refusal.h"
#include "projects/project_config.h"
#include "projects/registry.h"
#include "projects/session_state.h"

namespace orvex::creation {

using core::Json;

namespace {

Json log_list(const context::AppContext& context, const std::string& name) {
  // A name without logs yields an empty array, so clients always receive a list.
  return context.logs.contains(name) ? context.logs[name] : Json::array();
}

// The validator runs outside the loop: other requests are served while it checks.
void readiness_check(context::AppContext& context) {
  try {
    int score = 0;
    {
      // The braces confine the Await to the validator call, so the logging below happens after it
      // ends.
      core::Await wait;
      score = health::run_validation_score(context.code_root, context.data_root);
    }
    // A low score only warns. A thrown error is also logged as a warning, so validation never
    // stops creation.
    if (score < 50) {
      projects::log_message(context, "validation",
                            " Low validation score (" + std::to_string(score) + "%) - proceeding anyway", "warning");
    }
  } catch (const std::exception& error) {
    projects::log_message(context, "validation",
                          std::string(" Validation check failed: ") + error.what() + " - proceeding anyway",
                          "warning");
  }
}

std::string preview_address(const context::AppContext& context, const Json& record, const std::string& dev_project) {
  if (record.is_object() && record.contains("preview_url") && record["preview_url"].is_string() &&
      !record["preview_url"].get<std::string>().empty()) {
    return record["preview_url"];
  }
  return "http://" + dev_project + ".localhost:" + std::to_string(context.port()) + "/";
}

http::Reply post_create_project(context::AppContext& context, const http::Request& request) {
  readiness_check(context);
  Json form = request.form_fields();
  apply_form_defaults(form);
  projects::sync_registry_with_filesystem(context);
  CreationResult result = create_complete_project(context, form);
  if (!result.success) {
    Json body = Json::object();
    body["success"] = false;
    body["dev_project"] = result.dev_project;
    const bool has_error = result.data.is_object() && result.data.contains("error");
    // A failure without an "error" entry in its data is reported as "Unknown error".
    body["error"] = has_error ? result.data["error"] : Json("Unknown error");
    body["logs"] = log_list(context, result.dev_project);
    return http::Reply::json(body, 400);
  }
  // The registry and state file are written only after success, so a failed creation leaves them
  // untouched.
  projects::save_project_registry(context);
  // Read, change and write back, so the other keys in the state file are kept.
  Json state = projects::read_micro_dot(context.data_root);
  state["current_project"] = result.dev_project;
  projects::write_micro_dot(context.data_root, state);
  projects::add_to_recent_projects(context.data_root, result.dev_project);
  if (context.on_project_created) context.on_project_created(result.dev_project);
  const std::string preview = preview_address(context, result.data, result.dev_project);
  Json body = Json::object();
  body["success"] = true;
  body["dev_project"] = result.dev_project;
  body["message"] = "Project created successfully";
  body["project"] = result.data;
  // redirect_url and preview_url carry the same address.
  body["redirect_url"] = preview;
  body["dashboard_url"] = "/project/" + result.dev_project;
  body["preview_url"] = preview;
  return http::Reply::json(body);
}

http::Reply get_project(const context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  // The route group answers the Refusal as {"error": ...} with status 404.
  if (!context.projects.contains(dev_project)) throw http::Refusal(404, "Project not found");
  Json body = Json::object();
  body["project"] = context.projects[dev_project];
  body["logs"] = log_list(context, dev_project);
  return http::Reply::json(body);
}

// Unlike get_project, an unknown name is not refused; it just gets an empty log list.
http::Reply get_project_logs(const context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  Json body = Json::object();
  body["dev_project"] = dev_project;
  body["logs"] = log_list(context, dev_project);
  return http::Reply::json(body);
}

}  // namespace

void apply_form_defaults(Json& form) {
  if (!form.contains("repoType")) form["repoType"] = "personal";
  if (!form.contains("gitRemote")) form["gitRemote"] = "origin";
  // Only absent keys are filled, so a value sent empty stays empty.
  if (!form.contains("gitlabGroup")) form["gitlabGroup"] = "";
  const std::string owner = form.value("ownerEmail", "");
  const std::string user = form.value("gitlabUser", "");
  const std::string host = form.value("gitlabHost", "");
  // Example: gitlabUser "u" and gitlabHost "h" with no ownerEmail give "u@h"; if either part is
  // empty, nothing is set.
  if (owner.empty() && !user.empty() && !host.empty()) form["ownerEmail"] = user + "@" + host;
}

void register_creation_routes(http::Router& router, context::AppContext& context) {
  // Refusals answer {"error": ...}. A creation that does not succeed is answered 400 with
  // its project name and logs beside the error, by the handler.
  http::RouteGroup group(router, http::AnswerForm::kError);
  // The handlers capture context by reference, so it must outlive the router.
  group.post("/create-project", [&](http::Request& r) { return post_create_project(context, r); });
  group.get("/api/project/{dev_project}", [&](http::Request& r) { return get_project(context, r); });
  group.get("/project/{dev_project}/logs", [&](http::Request& r) { return get_project_logs(context, r); });
}

}  // namespace orvex::creation
