// Live-edit tokens and the build commands.
#include <iostream>

#include "core/json_io.h"
#include "http/http_error.h"
#include "publish/build_commands.h"
#include "publish/edit_tokens.h"
#include "publish/publish_settings.h"
#include "publish/routes.h"

namespace orvex::publish {

namespace {

using http::Reply;
using http::Request;

Reply error_reply(int status, const std::string& text) { return Reply::json(Json{{"error", text}}, status); }

// The body as a JSON object; throws with the parser's reason otherwise.
Json object_body(const Request& request) {
  std::string error;
  auto body = core::parse_json(request.body(), &error);
  if (!body) throw std::runtime_error(error);
  if (!body->is_object()) throw std::runtime_error("the body is not a JSON object");
  return *body;
}

Reply post_generate_edit_token(context::AppContext& context, Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  try {
    return Reply::json(generate_edit_token(context, dev_project, object_body(request)));
  } catch (const PublishRefusal& refusal) {
    return error_reply(refusal.status(), refusal.what());
  } catch (const std::exception& e) {
    return error_reply(500, "Failed to generate token: " + std::string(e.what()));
  }
}

Reply get_check_edit_access(context::AppContext& context, Request& request) {
  return Reply::json(check_edit_access(context, request.name_param("dev_project"), request.host(),
                                       request.query_opt("edit_token")));
}

Reply post_save_and_publish(context::AppContext& context, Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  try {
    return Reply::json(save_and_publish(context, dev_project, object_body(request)));
  } catch (const PublishRefusal& refusal) {
    return error_reply(refusal.status(), refusal.what());
  } catch (const std::exception& e) {
    return error_reply(500, "Failed to save: " + std::string(e.what()));
  }
}

Reply get_edit_token_status(context::AppContext& context, Request& request) {
  try {
    return Reply::json(edit_token_status(context, request.name_param("dev_project")));
  } catch (const PublishRefusal& refusal) {
    return error_reply(refusal.status(), refusal.what());
  } catch (const http::HttpError&) {
    throw;  // a malformed request keeps its own answer (400, 422)
  } catch (const std::exception& e) {
    return error_reply(500, e.what());
  }
}

Reply get_edit_token(context::AppContext& context, Request& request) {
  try {
    return Reply::json(Json{{"token", get_trip_edit_token(context, request.name_param("dev_project"))}});
  } catch (const http::HttpError&) {
    throw;  // a malformed request keeps its own answer (400, 422)
  } catch (const std::exception& e) {
    std::cout << " Error getting edit token: " << e.what() << std::endl;
    return error_reply(500, e.what());
  }
}

template <typename Operation>
Reply run_build(context::AppContext& context, Request& request, Operation operation, bool detail_form) {
  try {
    return Reply::json(operation(context, request.name_param("dev_project")));
  } catch (const PublishRefusal& refusal) {
    return detail_form ? Reply::detail(refusal.status(), refusal.what()) : error_reply(refusal.status(), refusal.what());
  }
}

}  // namespace

void register_edit_and_build_routes(http::Router& router, context::AppContext& context) {
  router.post("/api/project/{dev_project}/generate-edit-token",
              [&context](Request& r) { return post_generate_edit_token(context, r); });
  router.get("/api/project/{dev_project}/check-edit-access",
             [&context](Request& r) { return get_check_edit_access(context, r); });
  router.post("/api/project/{dev_project}/save-and-publish",
              [&context](Request& r) { return post_save_and_publish(context, r); });
  router.get("/api/project/{dev_project}/edit-token-status",
             [&context](Request& r) { return get_edit_token_status(context, r); });
  router.get("/api/project/{dev_project}/get-edit-token", [&context](Request& r) { return get_edit_token(context, r); });
  router.post("/api/project/{dev_project}/build",
              [&context](Request& r) { return run_build(context, r, build_project, false); });
  router.post("/api/project/{dev_project}/deploy",
              [&context](Request& r) { return run_build(context, r, deploy_project, false); });
  router.post("/api/project/{dev_project}/build-and-update",
              [&context](Request& r) { return run_build(context, r, build_and_update, true); });
}

}  // namespace orvex::publish
