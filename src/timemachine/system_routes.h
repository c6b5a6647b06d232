#pragma once
// The system time machine's endpoints under /api/orvex/time-machine/, and the route that
// serves saved system reports.
#include "context/app_context.h"
#include "http/router.h"

namespace orvex::timemachine {

inline constexpr const char* kSystemReportRoute = "/api/orvex/time-machine/reports/";

void register_system_timemachine_routes(http::Router& router, context::AppContext& context);

}  // namespace orvex::timemachine
