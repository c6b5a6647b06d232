#pragma once
#include "context/app_context.h"
#include "http/router.h"

namespace orvex::tester {

// The tester programme's opt-in and the bundle-and-upload of its data.
void register_tester_routes(http::Router& router, context::AppContext& context);

}  // namespace orvex::tester
