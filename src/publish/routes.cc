// Publish settings, keys, the publish and its progress. Refusals and failures answer
// {"error": text}.
#include "publish/routes.h"

#include "core/json_io.h"
#include "http/refusal.h"
#include "publish/publish_pipeline.h"
#include "publish/progress.h"
#include "publish/publish_settings.h"
#include "publish/sftp_keys.h"

namespace orvex::publish {

namespace {

using http::Reply;
using http::Request;

// A body that is missing or not a JSON object counts as an empty object.
Json optional_object(const Request& request) {
  auto body = core::parse_json(request.body());
  return body && body->is_object() ? *body : Json::object();
}

bool flag(const Json& body, const char* name) {
  const auto found = body.find(name);
  return found != body.end() && found->is_boolean() && found->get<bool>();
}

Reply post_publish(context::AppContext& context, Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  const Json body = optional_object(request);
  const PublishOptions options{flag(body, "consolidate_images"), flag(body, "only_changed"), flag(body, "dry_run"),
                               flag(body, "verify"), flag(body, "delete_removed")};
  return Reply::json(publish_project(context, dev_project, request.param("env"), options));
}

Reply get_publish_progress(Request& request) {
  return Reply::json(progress_snapshot(request.name_param("dev_project")));
}

// The running publish stops at its next step (a waiting command gives up at once); what
// arrived so far stays on the server and in the manifest.
Reply post_publish_cancel(Request& request) {
  if (!progress_cancel(request.name_param("dev_project"))) {
    throw http::Refusal(409, "No publish of this project is running");
  }
  return Reply::json(Json{{"success", true}, {"message", "Cancelling the publish"}});
}

Reply post_ftp_credentials(context::AppContext& context, Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  const std::string& env = request.param("env");
  require_prod(env);
  const Json body = request.json_object();
  save_publish_settings(context, dev_project, env, body, flag(body, "keep_saved_password"));
  std::string upper = env;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string protocol = settings_record_from_body(body)["protocol"] == "sftp" ? " SFTP" : " FTP";
  return Reply::json(Json{{"success", true}, {"message", upper + protocol + " credentials saved"}});
}

Reply get_ftp_credentials(context::AppContext& context, Request& request) {
  return Reply::json(get_publish_settings(context, request.name_param("dev_project"), request.param("env")));
}

// Whether a password is saved, so the settings form can say so without showing it.
Reply get_password_status(context::AppContext& context, Request& request) {
  require_prod(request.param("env"));
  return Reply::json(
      Json{{"saved", has_saved_password(context, request.name_param("dev_project"), request.param("env"))}});
}

Reply public_key_reply(const std::string& dev_project, const std::string& env, const std::string& key) {
  return Reply::json(Json{{"success", true}, {"public_key", key}, {"key_name", sftp_key_name(dev_project, env)}});
}

// Reads only: a project that has no pair yet is told so, and the page asks for one by POST.
Reply get_public_key(context::AppContext& context, Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  const std::string& env = request.param("env");
  require_prod(env);
  const auto key = find_sftp_public_key(context, dev_project, env);
  if (!key) throw http::Refusal(404, "No SFTP key has been made for this project yet");
  return public_key_reply(dev_project, env, *key);
}

// The project's pair, made when it has none; an existing pair is answered as it is.
Reply post_public_key(context::AppContext& context, Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  const std::string& env = request.param("env");
  require_prod(env);
  read_blotter_or_404(context, dev_project);  // a key pair only for a project that exists
  return public_key_reply(dev_project, env, get_sftp_public_key(context, dev_project, env));
}

}  // namespace

void register_publish_routes(http::Router& router, context::AppContext& context) {
  http::RouteGroup group(router, http::AnswerForm::kError);
  group.post("/api/project/{dev_project}/publish/{env}", [&context](Request& r) { return post_publish(context, r); });
  group.get("/api/project/{dev_project}/publish-progress", [](Request& r) { return get_publish_progress(r); });
  group.post("/api/project/{dev_project}/publish-cancel", [](Request& r) { return post_publish_cancel(r); });
  group.post("/api/project/{dev_project}/ftp-credentials/{env}",
             [&context](Request& r) { return post_ftp_credentials(context, r); },
             http::OnFailure("Failed to save credentials: "));
  group.get("/api/project/{dev_project}/ftp-credentials/{env}",
            [&context](Request& r) { return get_ftp_credentials(context, r); },
            http::OnFailure("Failed to get credentials: "));
  group.get("/api/project/{dev_project}/ftp-password-status/{env}",
            [&context](Request& r) { return get_password_status(context, r); },
            http::OnFailure("Failed to get credentials: "));
  group.get("/api/project/{dev_project}/sftp-public-key/{env}",
            [&context](Request& r) { return get_public_key(context, r); }, http::OnFailure("Failed to get SFTP key: "));
  group.post("/api/project/{dev_project}/sftp-public-key/{env}",
             [&context](Request& r) { return post_public_key(context, r); }, http::OnFailure("Failed to get SFTP key: "));
  register_edit_and_build_routes(router, context);
}

}  // namespace orvex::publish
