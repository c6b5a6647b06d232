#pragma once
#include "context/app_context.h"
#include "http/router.h"

namespace orvex::backups {

// Export, numbered backups and restores, the combined export and backup, and the ZIP
// download of a project.
void register_backup_routes(http::Router& router, context::AppContext& context);

}  // namespace orvex::backups
