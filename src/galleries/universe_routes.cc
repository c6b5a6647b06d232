// Endpoints of the waypoint universe; unexpected failures answer 500 with their text.
#include "core/text.h"
#include "core/times.h"
#include "galleries/route_support.h"
#include "galleries/routes.h"

namespace orvex::galleries {

namespace {

using http::Reply;

Reply post_import(WaypointUniverse& universe, const http::Request& request) {
  try {
    std::string error;
    std::optional<Json> body = core::parse_json(request.body(), &error);
    if (!body) throw std::runtime_error(error);
    const Json gallery = body->is_object() ? body->value("gallery_data", Json()) : Json();
    if (gallery.is_null() || ((gallery.is_object() || gallery.is_array() || gallery.is_string()) && gallery.empty())) {
      return Reply::json(failure("gallery_data is required"), 400);
    }
    // The import reads photos and their waypoints out of a gallery record, which is an object.
    if (!gallery.is_object()) return Reply::json(failure("gallery_data must be a gallery record (a JSON object)"), 400);
    const std::string gallery_id = http::json_string_or(*body, "gallery_id", "unknown");
    const std::string user_id = http::json_string_or(*body, "user_id", "anonymous");
    const Json results = universe.import_gallery(gallery, gallery_id, user_id);
    return Reply::json(Json{{"success", true}, {"results", results}, {"timestamp", core::now_iso()}});
  } catch (const std::exception& error) {
    return Reply::json(failure(error.what()), 500);
  }
}

Reply get_search(WaypointUniverse& universe, const http::Request& request) {
  const std::string query = request.query("query");
  const long long limit = request.query_int("limit", 10);
  if (core::trim(query).empty()) return Reply::json(failure("query parameter is required"), 400);
  try {
    const Json results = universe.search(query, limit);
    return Reply::json(Json{{"success", true}, {"query", query}, {"results", results}, {"total", results.size()}});
  } catch (const std::exception& error) {
    return Reply::json(failure(error.what()), 500);
  }
}

Reply get_related(WaypointUniverse& universe, const http::Request& request) {
  try {
    std::optional<Json> related = universe.get_related(request.param("waypoint_id"));
    if (!related) return Reply::json(failure("Waypoint not found"), 404);
    return Reply::json(Json{{"success", true}, {"data", *related}});
  } catch (const std::exception& error) {
    return Reply::json(failure(error.what()), 500);
  }
}

Reply get_stats(WaypointUniverse& universe) {
  try {
    return Reply::json(Json{{"success", true}, {"stats", universe.get_stats()}});
  } catch (const std::exception& error) {
    return Reply::json(failure(error.what()), 500);
  }
}

}  // namespace

void register_universe_routes(http::Router& router, std::shared_ptr<WaypointUniverse> universe) {
  router.post("/api/waypoint-universe/import", [universe](http::Request& r) { return post_import(*universe, r); });
  router.get("/api/waypoint-universe/search", [universe](http::Request& r) { return get_search(*universe, r); });
  router.get("/api/waypoint-universe/related/{waypoint_id}",
             [universe](http::Request& r) { return get_related(*universe, r); });
  router.get("/api/waypoint-universe/stats", [universe](http::Request&) { return get_stats(*universe); });
}

void register_gallery_routes(http::Router& router, context::AppContext& context) {
  register_photo_routes(router, context);
  register_waypoint_routes(router, context);
  register_page_routes(router, context);
  register_universe_routes(router, std::make_shared<WaypointUniverse>(context.universe_dir));
}

}  // namespace orvex::galleries
