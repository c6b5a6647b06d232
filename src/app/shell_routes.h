#pragma once
#include "context/app_context.h"
#include "http/router.h"

namespace orvex::app {

// GET /api/server-session, POST /api/system/shutdown, POST /api/shutdown.
void register_shell_routes(http::Router& router, context::AppContext& context);

}  // namespace orvex::app
