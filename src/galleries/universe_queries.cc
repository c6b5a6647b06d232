// Read-only questions to the waypoint universe: search, related waypoints, statistics.
#include <algorithm>

#include "core/text.h"
#include "galleries/waypoint_universe.h"

namespace orvex::galleries {

namespace {

const Json& list_of(const Json& object, const char* name) {
  static const Json empty = Json::array();
  auto found = object.find(name);
  return found != object.end() && found->is_array() ? *found : empty;
}

bool has_term_containing(const Json& waypoint, const std::string& needle) {
  for (const Json& term : list_of(waypoint, "infoTerms")) {
    if (term.is_string() && core::ascii_lower(term.get<std::string>()).find(needle) != std::string::npos) return true;
  }
  return false;
}

Json distinct_galleries(const Json& sources) {
  Json galleries = Json::array();
  for (const Json& source : sources) {
    const Json id = source.is_object() ? source.value("gallery_id", Json()) : Json();
    if (std::find(galleries.begin(), galleries.end(), id) == galleries.end()) galleries.push_back(id);
  }
  return galleries;
}

}  // namespace

Json WaypointUniverse::search(const std::string& query, long long limit) const {
  const std::string needle = core::ascii_lower(query);
  std::vector<Json> hits;
  for (const Json& waypoint : universe_["waypoints"]) {
    if (!has_term_containing(waypoint, needle)) continue;
    const Json& sources = list_of(waypoint, "sources");
    hits.push_back(Json{{"id", waypoint.value("id", Json())},
                        {"title", waypoint.value("title", Json())},
                        {"frequency", waypoint.value("frequency", Json(1))},
                        {"sources_count", sources.size()},
                        {"galleries", distinct_galleries(sources)}});
  }
  auto frequency = [](const Json& hit) { return hit["frequency"].is_number() ? hit["frequency"].get<double>() : 1.0; };
  std::stable_sort(hits.begin(), hits.end(), [&](const Json& a, const Json& b) { return frequency(a) > frequency(b); });
  const std::size_t keep = limit < 1 ? 0 : std::min<std::size_t>(hits.size(), static_cast<std::size_t>(limit));
  return Json(std::vector<Json>(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(keep)));
}

std::optional<Json> WaypointUniverse::get_related(const std::string& waypoint_id) const {
  for (const Json& waypoint : universe_["waypoints"]) {
    if (waypoint.value("id", Json()) != waypoint_id) continue;
    const Json& connections = list_of(waypoint, "connections");
    const std::size_t first = std::min<std::size_t>(10, connections.size());
    return Json{{"waypoint", waypoint},
                {"related", Json(std::vector<Json>(connections.begin(), connections.begin() + static_cast<std::ptrdiff_t>(first)))},
                {"sources", list_of(waypoint, "sources")},
                {"variants", list_of(waypoint, "variants")}};
  }
  return std::nullopt;
}

Json WaypointUniverse::get_stats() const {
  const Json& index = universe_["term_index"];
  std::vector<std::pair<std::string, std::size_t>> terms;
  for (const auto& [term, ids] : index.items()) terms.emplace_back(term, ids.is_array() ? ids.size() : 0);
  std::stable_sort(terms.begin(), terms.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  Json top = Json::array();
  for (std::size_t i = 0; i < terms.size() && i < 10; ++i) top.push_back(Json{{"term", terms[i].first}, {"frequency", terms[i].second}});
  return Json{{"total_waypoints", list_of(universe_, "waypoints").size()},
              {"total_galleries", list_of(universe_, "galleries").size()},
              {"total_terms", index.size()},
              {"top_terms", top},
              {"metadata", universe_["metadata"]}};
}

}  // namespace orvex::galleries
