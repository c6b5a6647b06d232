#pragma once
#include "context/app_context.h"
#include "http/router.h"

namespace orvex::creation {

// POST /create-project, GET /api/project/{dev_project}, GET /project/{dev_project}/logs.
void register_creation_routes(http::Router& router, context::AppContext& context);

// Form defaults of the create endpoint: repoType, gitRemote, gitlabGroup when missing, and
// the owner address from the GitLab user and host when none was given.
void apply_form_defaults(core::Json& form);

}  // namespace orvex::creation
