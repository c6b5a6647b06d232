/*
 * Serves Dropbox authorisation for each project and assembles the media route map. The start and
 * callback handlers pass request data to the auth functions and turn each outcome into a redirect
 * or an HTML page. Other handlers report connection and key state, hand out the access token,
 * remove tokens and save keys. register_media_routes adds the authorisation, file and imgbb routes
 * in that order.
 */
#include "media/routes.h"

#include "media/dropbox_auth.h"
#include "media/dropbox_keys.h"
#include "media/dropbox_tokens.h"
#include "media/route_support.h"
#include "projects/project_config.h"

namespace orvex::media {

namespace {

using http::Reply;
using Json = core::Json;

Reply auth_answer(const AuthOutcome& outcome) {
  // A non-empty redirect takes precedence over any page. A 307 status makes the client repeat the
  // same method at the new address.
  if (!outcome.redirect.empty()) return Reply::redirect(outcome.redirect, 307);
  return Reply::html(outcome.page, outcome.status);
}

Reply get_auth_start(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  // An absent return_url becomes empty text; the Referer header and the host are passed on as they
  // came.
  return auth_answer(start_dropbox_auth(context, dev_project, request.query_or("return_url", ""),
                                        request.header("Referer"), request.host()));
}

Reply get_auth_callback(context::AppContext& context, const http::Request& request) {
  // The callback path carries no project. Code, state and error come only from the query, each
  // empty when absent.
  return auth_answer(finish_dropbox_auth(context, request.query_or("code", ""), request.query_or("state", ""),
                                         request.query_or("error", "")));
}

// What the panel needs to guide a first connection: whether any key is there to connect
// with, whether it is the project's own, and the redirect address a Dropbox app must list.
Reply get_key_status(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  const std::string host = request.host().empty() ? "localhost:" + std::to_string(context.port()) : request.host();
  // The error_code overload makes a missing or unreadable key file report false instead of
  // throwing.
  std::error_code missing;
  return Reply::json(Json{{"has_key", _read_dropbox_app_key(context, dev_project).has_value()},
                          {"own_key", fs::is_regular_file(project_key_file(context, dev_project), missing)},
                          {"redirect_uri", "http://" + host + "/auth/dropbox/callback"}});
}

Reply get_token(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  auto token = _get_access_token(context, dev_project);
  if (!token) throw http::Refusal(404, "Not connected");
  return Reply::json(Json{{"access_token", *token},
                          {"using_shared_key", _is_using_shared_dropbox_key(context, dev_project)}});
}

Reply post_disconnect(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  // Nothing is logged when there were no tokens to delete.
  if (!delete_tokens(context, dev_project)) throw http::Refusal(404, "No Dropbox connection found");
  projects::log_message(context, dev_project, " Dropbox disconnected");
  return Reply::json(Json{{"success", true}, {"message", "Dropbox disconnected successfully"}});
}

Reply post_save_key(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  const Json body = request.json_object();
  // The answer echoes the key that save_project_app_key returns, not the body's value. An absent
  // app_key is passed on as empty text.
  const std::string key = save_project_app_key(context, dev_project, http::json_string_or(body, "app_key", ""));
  return Reply::json(Json{{"success", true}, {"message", "App key saved successfully"}, {"app_key", key}});
}

Reply post_legacy_token(context::AppContext& context, const http::Request& request) {
  // Reads the form's token field, empty when absent. The answer's status is 200 whether the save
  // works or not.
  return form_save_answer([&] { save_legacy_dropbox_token(context, request.form_or("token", "")); },
                          "Dropbox token saved!");
}

}  // namespace

void register_dropbox_auth_routes(http::Router& router, context::AppContext& context) {
  http::RouteGroup group(router, http::AnswerForm::kSuccessError);
  group.get("/auth/dropbox/start/{dev_project}", bound(context, get_auth_start));
  group.get("/auth/dropbox/callback", bound(context, get_auth_callback));
  // Connected means only that an access token is returned for the project at this moment.
  group.get("/api/project/{dev_project}/dropbox/status", [&context](http::Request& r) {
    return Reply::json(
        Json{{"connected", _get_access_token(context, r.name_param("dev_project")).has_value()}});
  });
  group.get("/api/project/{dev_project}/dropbox/key-info", [&context](http::Request& r) {
    const std::string& dev_project = r.name_param("dev_project");
    return Reply::json(Json{{"using_shared_key", _is_using_shared_dropbox_key(context, dev_project)},
                            {"max_images", _get_max_images_limit(context, dev_project)}});
  });
  group.get("/api/project/{dev_project}/dropbox/key-status", bound(context, get_key_status));
  // The token route alone is registered in a group with the error-only answer form. The routes
  // added after it still go to the first group.
  http::RouteGroup token(router, http::AnswerForm::kError);
  token.get("/api/project/{dev_project}/dropbox/token", bound(context, get_token));
  group.post("/api/project/{dev_project}/dropbox/disconnect", bound(context, post_disconnect), http::OnFailure());
  group.post("/api/project/{dev_project}/dropbox/save-key", bound(context, post_save_key), http::OnFailure());
  group.post("/save_dropbox_token", bound(context, post_legacy_token));
}

void register_media_routes(http::Router& router, context::AppContext& context) {
  register_dropbox_auth_routes(router, context);
  register_dropbox_file_routes(router, context);
  register_imgbb_routes(router, context);
}

}  // namespace orvex::media
