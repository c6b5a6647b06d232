#pragma once
// Endpoints of the project model: the current project as plain text, and the trash list.
#include "context/app_context.h"
#include "http/router.h"

namespace orvex::projects {

// GET/POST /.micro-dot and GET /api/projects/trashed.
void register_project_model_routes(http::Router& router, context::AppContext& context);

}  // namespace orvex::projects
