/*
 * Registers three routes for a project's live reload, each first checking that the project folder
 * exists under the data folder and answering 404 when it does not. GET reports the stored switch,
 * and POST stores it and answers the state read back, with success set. The events route refuses
 * with 409 while the switch is off. Otherwise it opens an event channel, queues "ready", and hands
 * the channel to the data folder's PreviewSites, which sends "reload" after changes.
 */
#include "preview/live_reload_routes.h"

#include "http/http_error.h"
#include "preview/live_reload.h"
#include "preview/preview_sites.h"

namespace orvex::preview {

namespace {

using http::Reply;
using http::Request;
using Json = core::Json;

// The project named by the path; 404 "Project not found" when its folder does not exist.
std::string existing_project(const context::AppContext& context, const Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  std::error_code error;
  // The error_code overload makes an unreadable path count as missing instead of throwing.
  if (!fs::is_directory(context.data / dev_project, error)) throw http::HttpError(404, "Project not found");
  return dev_project;
}

Json state(const context::AppContext& context, const std::string& dev_project) {
  Json body = Json::object();
  body["dev_project"] = dev_project;
  body["enabled"] = live_reload_enabled(context.data, dev_project);
  return body;
}

bool wanted_switch(const Request& request) {
  // A form field wins over a JSON body and accepts only these six spellings. Without it the JSON
  // "enabled" is used, defaulting to false, so an empty POST switches the project off.
  if (request.has_form("enabled")) {
    const std::string value = request.form("enabled");
    if (value == "true" || value == "1" || value == "on") return true;
    if (value == "false" || value == "0" || value == "off") return false;
    throw http::validation_error("body", "enabled", "bool_parsing", "Input should be a valid boolean");
  }
  return http::json_bool_or(request.json_object(), "enabled", false);
}

}  // namespace

void register_preview_routes(http::Router& router, context::AppContext& context) {
  router.get("/api/project/{dev_project}/live-reload", [&context](Request& request) {
    return Reply::json(state(context, existing_project(context, request)));
  });
  router.post("/api/project/{dev_project}/live-reload", [&context](Request& request) {
    const std::string dev_project = existing_project(context, request);
    set_live_reload(context.data, dev_project, wanted_switch(request));
    Json body = state(context, dev_project);
    body["success"] = true;
    return Reply::json(body);
  });
  router.get("/api/project/{dev_project}/live-reload/events", [&context](Request& request) {
    const std::string dev_project = existing_project(context, request);
    if (!live_reload_enabled(context.data, dev_project)) {
      throw http::HttpError(409, "Live reload is switched off for this project");
    }
    auto channel = std::make_shared<http::EventChannel>();
    channel->send_event("ready", dev_project);
    sites_for(context.data).listen(dev_project, channel);
    return Reply::events(channel);
  });
}

}  // namespace orvex::preview
