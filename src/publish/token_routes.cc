// Live-edit tokens and the build commands. Refusals and failures answer {"error": text},
// but build-and-update's refusals answer {"detail": text}.
#include "core/json_io.h"
#include "publish/build_commands.h"
#include "publish/edit_tokens.h"
#include "publish/publish_settings.h"
#include "publish/routes.h"

namespace orvex::publish {

namespace {

using http::Reply;
using http::Request;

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
  return Reply::json(generate_edit_token(context, dev_project, object_body(request)));
}

Reply get_check_edit_access(context::AppContext& context, Request& request) {
  return Reply::json(check_edit_access(context, request.name_param("dev_project"), request.host(),
                                       request.query_opt("edit_token")));
}

Reply post_save_and_publish(context::AppContext& context, Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  return Reply::json(save_and_publish(context, dev_project, object_body(request)));
}

template <typename Operation>
Reply run_build(context::AppContext& context, Request& request, Operation operation) {
  return Reply::json(operation(context, request.name_param("dev_project")));
}

}  // namespace

void register_edit_and_build_routes(http::Router& router, context::AppContext& context) {
  http::RouteGroup group(router, http::AnswerForm::kError);
  http::RouteGroup detail_group(router, http::AnswerForm::kDetail);
  group.post("/api/project/{dev_project}/generate-edit-token",
             [&context](Request& r) { return post_generate_edit_token(context, r); },
             http::OnFailure("Failed to generate token: "));
  group.get("/api/project/{dev_project}/check-edit-access",
            [&context](Request& r) { return get_check_edit_access(context, r); });
  group.post("/api/project/{dev_project}/save-and-publish",
             [&context](Request& r) { return post_save_and_publish(context, r); }, http::OnFailure("Failed to save: "));
  group.get(
      "/api/project/{dev_project}/edit-token-status",
      [&context](Request& r) { return Reply::json(edit_token_status(context, r.name_param("dev_project"))); },
      http::OnFailure());
  group.get(
      "/api/project/{dev_project}/get-edit-token",
      [&context](Request& r) {
        return Reply::json(Json{{"token", get_trip_edit_token(context, r.name_param("dev_project"))}});
      },
      http::OnFailure().logged(" Error getting edit token: "));
  group.post("/api/project/{dev_project}/build", [&context](Request& r) { return run_build(context, r, build_project); });
  group.post("/api/project/{dev_project}/deploy",
             [&context](Request& r) { return run_build(context, r, deploy_project); });
  detail_group.post("/api/project/{dev_project}/build-and-update",
                    [&context](Request& r) { return run_build(context, r, build_and_update); });
}

}  // namespace orvex::publish
