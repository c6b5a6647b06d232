#pragma once
// The page builders' endpoints: the HTML builder with its exports, and the tutorial builder.
#include <functional>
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

// Runs an operation and answers its JSON with 200; a refusal answers {"success": false,
// "error"} with its status; any other failure prints "<failure>{error}" and answers 500.
http::Reply answer_builder(const std::string& failure, const std::function<core::Json()>& operation);

// The request body as JSON; a body that is not JSON is a failure of the handler (500).
core::Json builder_body(const http::Request& request);

}  // namespace orvex::builders
