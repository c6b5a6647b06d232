#pragma once
#include "context/app_context.h"
#include "http/router.h"
#include "http/templates.h"

namespace orvex::app {

using Json = core::Json;
namespace fs = std::filesystem;

// Every route that answers with an HTML page.
void register_page_routes(http::Router& router, context::AppContext& context, const http::TemplateRenderer& templates);

// Number of folders directly in DATA whose names end with "_trip".
int count_trip_dirs(const fs::path& data);

// Registry records as a list for templates (Mustache walks lists, not maps), each with
// its `dev_project`.
Json records_as_list(const Json& records);

}  // namespace orvex::app
