#pragma once
#include "context/app_context.h"
#include "http/router.h"

namespace orvex::maintenance {

// The utilities (SSH and demo clean-up, registry sync and rebuild, folder sizes,
// installation facts), the upgrade of a project to SSH access and its keyless API backup.
void register_maintenance_routes(http::Router& router, context::AppContext& context);

}  // namespace orvex::maintenance
