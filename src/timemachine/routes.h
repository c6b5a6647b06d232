#pragma once
// The time machine's endpoints: /api/project/{dev_project}/time-machine/... for projects
// and /api/orvex/time-machine/... for the system's own files.
#include "context/app_context.h"
#include "http/router.h"

namespace orvex::timemachine {

void register_timemachine_routes(http::Router& router, context::AppContext& context);

}  // namespace orvex::timemachine
