#pragma once
// The project management API: lists and dashboards, the trash, module toggles.
#include "context/app_context.h"
#include "http/router.h"

namespace orvex::manage {

// Every endpoint below, in this order.
void register_manage_routes(http::Router& router, context::AppContext& context);

// Project lists and filters, switch, remove, access time, the ghost-data echo.
void register_list_routes(http::Router& router, context::AppContext& context);
// Trash, restore, trash list, permanent delete, empty trash, the trash test.
void register_trash_routes(http::Router& router, context::AppContext& context);
// Admin module enable and disable.
void register_module_routes(http::Router& router, context::AppContext& context);

}  // namespace orvex::manage
