#pragma once
// The page builders' endpoints: the HTML builder with its exports, and the tutorial builder.
#include <string>

#include "context/app_context.h"
#include "core/json_io.h"
#include "http/reply.h"
#include "http/request.h"
#include "http/router.h"

namespace orvex::builders {

// Both builders, HTML first.
void register_builders_routes(http::Router& router, context::AppContext& context);
void register_html_builder_routes(http::Router& router, context::AppContext& context);
void register_tutorial_routes(http::Router& router, context::AppContext& context);

// The builders' routes answer refusals (http::Refusal) as {"success": false, "error": ...}
// with their status; any other failure of a route registered with this prints
// "<log>{error}" and answers 500 with the error's text.
http::OnFailure logged_failure(const std::string& log);

// The request body as JSON; a body that is not JSON is a failure of the handler (500).
core::Json builder_body(const http::Request& request);

}  // namespace orvex::builders
