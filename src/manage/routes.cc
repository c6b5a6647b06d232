/*
 * Registers the list, trash and module routes on one router, in that order.
 */
#include "manage/routes.h"

namespace orvex::manage {

void register_manage_routes(http::Router& router, context::AppContext& context) {
  register_list_routes(router, context);
  register_trash_routes(router, context);
  register_module_routes(router, context);
}

}  // namespace orvex::manage
