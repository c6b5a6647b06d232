// Endpoints of the waypoint universe ({"success": false, "error": ...}); unexpected failures
// answer 500 with their text.
#include "core/text.h"
#include "core/times.h"
#include "galleries/route_support.h"
#include "galleries/routes.h"
#include "http/http_error.h"

namespace orvex::galleries {

namespace {

using http::Reply;

// An id of another kind than text fails the import like any other failure (500, with the
// toolkit's account of the field), not as a request error.
std::string import_id(const Json& body, const std::string& name, const std::string& fallback) {
  // Only called once gallery_data was found, so body is an object here. A missing or null field
  // takes the fallback.
  const Json value = body.value(name, Json());
  if (value.is_null()) return fallback;
  if (!value.is_string()) {
    throw std::runtime_error(http::validation_error("body", name, "string_type", "Input should be a valid string").what());
  }
  return value.get<std::string>();
}

Reply post_import(WaypointUniverse& universe, const http::Request& request) {
  std::string error;
  // A body that is not JSON throws a runtime_error, which is answered 500 with the parser's
  // message.
  std::optional<Json> body = core::parse_json(request.body(), &error);
  if (!body) throw std::runtime_error(error);
  const Json gallery = body->is_object() ? body->value("gallery_data", Json()) : Json();
  // Refuses null and empty objects, arrays or strings with 400. Values such as 0 or false pass
  // this test but are refused by the object check below.
  if (gallery.is_null() || ((gallery.is_object() || gallery.is_array() || gallery.is_string()) && gallery.empty())) {
    throw http::Refusal(400, "gallery_data is required");
  }
  // The import reads photos and their waypoints out of a gallery record, which is an object.
  if (!gallery.is_object()) throw http::Refusal(400, "gallery_data must be a gallery record (a JSON object)");
  // gallery_id is checked before user_id, so when both are wrong the error names gallery_id.
  const std::string gallery_id = import_id(*body, "gallery_id", "unknown");
  const std::string user_id = import_id(*body, "user_id", "anonymous");
  const Json results = universe.import_gallery(gallery, gallery_id, user_id);
  return Reply::json(Json{{"success", true}, {"results", results}, {"timestamp", core::now_iso()}});
}

Reply get_search(WaypointUniverse& universe, const http::Request& request) {
  const std::string query = request.query("query");
  const long long limit = request.query_int("limit", 10);
  // A query of only whitespace is refused, but the untrimmed query is what gets searched and
  // echoed back.
  if (core::trim(query).empty()) throw http::Refusal(400, "query parameter is required");
  const Json results = universe.search(query, limit);
  // "total" counts the results after the limit, not every match.
  return Reply::json(Json{{"success", true}, {"query", query}, {"results", results}, {"total", results.size()}});
}

Reply get_related(WaypointUniverse& universe, const http::Request& request) {
  std::optional<Json> related = universe.get_related(request.param("waypoint_id"));
  if (!related) throw http::Refusal(404, "Waypoint not found");
  return Reply::json(Json{{"success", true}, {"data", *related}});
}

}  // namespace

// Each handler captures the shared_ptr by value, so the universe lives as long as any registered
// route.
void register_universe_routes(http::Router& router, std::shared_ptr<WaypointUniverse> universe) {
  http::RouteGroup group(router, http::AnswerForm::kSuccessError);
  group.post("/api/waypoint-universe/import", [universe](http::Request& r) { return post_import(*universe, r); },
             http::OnFailure());
  group.get("/api/waypoint-universe/search", [universe](http::Request& r) { return get_search(*universe, r); },
            http::OnFailure());
  group.get("/api/waypoint-universe/related/{waypoint_id}",
            [universe](http::Request& r) { return get_related(*universe, r); }, http::OnFailure());
  group.get("/api/waypoint-universe/stats",
            [universe](http::Request&) { return Reply::json(Json{{"success", true}, {"stats", universe->get_stats()}}); },
            http::OnFailure());
}

void register_gallery_routes(http::Router& router, context::AppContext& context) {
  register_photo_routes(router, context);
  register_waypoint_routes(router, context);
  register_page_routes(router, context);
  // Every call builds a fresh universe over context.universe_dir. Its file is read by its own
  // constructor and reload checks.
  register_universe_routes(router, std::make_shared<WaypointUniverse>(context.universe_dir));
}

}  // namespace orvex::galleries
