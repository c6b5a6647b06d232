#pragma once
// Publishing: settings and keys, the publish itself with its progress, live-edit tokens
// and the build commands.
#include "context/app_context.h"
#include "http/router.h"

namespace orvex::publish {

void register_publish_routes(http::Router& router, context::AppContext& context);

// The live-edit and build endpoints (called by register_publish_routes).
void register_edit_and_build_routes(http::Router& router, context::AppContext& context);

}  // namespace orvex::publish
