#pragma once
// Live reload of previews: the per-project switch and the event stream that tells open
// preview pages to reload.
//   GET  /api/project/{dev_project}/live-reload          -> {"dev_project", "enabled"}
//   POST /api/project/{dev_project}/live-reload          form or JSON `enabled`
//   GET  /api/project/{dev_project}/live-reload/events   text/event-stream of "reload"
#include "context/app_context.h"
#include "http/router.h"

namespace orvex::preview {

void register_preview_routes(http::Router& router, context::AppContext& context);

}  // namespace orvex::preview
