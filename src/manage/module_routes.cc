// Handlers of the admin-module toggles: {"success": false, "error": ...} on a refusal or failure.
#include "manage/modules.h"
#include "manage/routes.h"

namespace orvex::manage {

namespace {

using http::Reply;
using Json = core::Json;

// Passes the dev_project and module_id route parameters to set_module_enabled, then echoes the id
// and requested state only if that call returns; anything it throws becomes the group's error
// answer instead.
Reply toggle_module(context::AppContext& context, const http::Request& request, bool enabled) {
  const std::string& dev_project = request.name_param("dev_project");
  const std::string& module_id = request.param("module_id");
  set_module_enabled(context, dev_project, module_id, enabled);
  return Reply::json(Json{{"success", true}, {"module", module_id}, {"enabled", enabled}});
}

}  // namespace

// Both toggles share one group, so their refusals take the success/error form; the two routes
// differ only in the flag passed down.
void register_module_routes(http::Router& router, context::AppContext& context) {
  http::RouteGroup group(router, http::AnswerForm::kSuccessError);
  group.post("/api/project/{dev_project}/module/{module_id}/disable",
             [&context](http::Request& r) { return toggle_module(context, r, false); }, http::OnFailure{""});
  group.post("/api/project/{dev_project}/module/{module_id}/enable",
             [&context](http::Request& r) { return toggle_module(context, r, true); }, http::OnFailure{""});
}

}  // namespace orvex::manage
