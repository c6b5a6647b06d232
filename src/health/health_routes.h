#pragma once
// System health endpoints: the readiness report, live performance figures, and opening
// the data root in the file browser.
#include "context/app_context.h"
#include "http/router.h"

namespace orvex::health {

void register_health_routes(http::Router& router, context::AppContext& context);

}  // namespace orvex::health
