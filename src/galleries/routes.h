#pragma once
// Gallery, waypoint and universe endpoints.
#include <memory>

#include "context/app_context.h"
#include "galleries/waypoint_universe.h"
#include "http/router.h"

namespace orvex::galleries {

// Opens the waypoint universe on context.universe_dir and registers every gallery route.
void register_gallery_routes(http::Router& router, context::AppContext& context);

void register_photo_routes(http::Router& router, context::AppContext& context);
void register_waypoint_routes(http::Router& router, context::AppContext& context);
void register_page_routes(http::Router& router, context::AppContext& context);
void register_universe_routes(http::Router& router, std::shared_ptr<WaypointUniverse> universe);

}  // namespace orvex::galleries
