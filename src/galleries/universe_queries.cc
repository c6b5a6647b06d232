// Read-only questions to the waypoint universe: search, related waypoints, statistics.
#include <algorithm>

#include "core/text.h"
#include "galleries/universe_support.h"
#include "galleries/universe_writer.h"
#include "galleries/waypoint_universe.h"

namespace orvex::galleries {

using namespace universe;

namespace {

// Gathers each source's gallery_id once, in order of first appearance. A source that is not an
// object, or has no gallery_id, adds a null, and nulls are also kept only once. For example,
// sources [{"gallery_id":"a"},{"gallery_id":"a"},{}] give ["a", null].
Json distinct_galleries(const Json& sources) {
  Json galleries = Json::array();
  for (const Json& source : sources) {
    const Json id = source.is_object() ? source.value("gallery_id", Json()) : Json();
    if (std::find(galleries.begin(), galleries.end(), id) == galleries.end()) galleries.push_back(id);
  }
  return galleries;
}

}  // namespace

Json WaypointUniverse::search(const std::string& query, long long limit) {
  reload_if_changed();
  // Matching is an ASCII-only, case-insensitive substring test of the query against each term
  // text, not against titles.
  const std::string needle = core::ascii_lower(query);
  // Each distinct term is looked at once, not once per waypoint listing it.
  std::vector<char> term_hits(term_texts_.size());
  for (std::size_t number = 0; number < term_texts_.size(); ++number) {
    term_hits[number] = core::ascii_lower(term_texts_[number]).find(needle) != std::string::npos;
  }
  std::vector<Json> hits;
  for (std::size_t position = 0; position < waypoints_.size(); ++position) {
    const auto& terms = entries_[position].terms;
    // The numbers in entries_[position].terms index term_texts_, so each one also indexes
    // term_hits. A waypoint is a hit when any one of its terms matched.
    if (std::none_of(terms.begin(), terms.end(), [&](int number) { return term_hits[number]; })) continue;
    const Json& waypoint = waypoints_[position].record;
    const Json& sources = list_or_empty(waypoint, "sources");
    hits.push_back(Json{{"id", waypoint.value("id", Json())},
                        {"title", waypoint.value("title", Json())},
                        {"frequency", waypoint.value("frequency", Json(1))},
                        {"sources_count", sources.size()},
                        {"galleries", distinct_galleries(sources)}});
  }
  // A frequency that is missing or is not a number sorts as 1.0. The hit still shows the record's
  // own value.
  auto frequency = [](const Json& hit) { return hit["frequency"].is_number() ? hit["frequency"].get<double>() : 1.0; };
  // The stable sort keeps file order among hits with equal frequency.
  std::stable_sort(hits.begin(), hits.end(), [&](const Json& a, const Json& b) { return frequency(a) > frequency(b); });
  // A limit below 1 returns an empty list. For example, a limit of 3 with 10 hits keeps the first
  // 3, and a limit of 50 keeps all 10.
  const std::size_t keep = limit < 1 ? 0 : std::min<std::size_t>(hits.size(), static_cast<std::size_t>(limit));
  return Json(std::vector<Json>(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(keep)));
}

// Looks for the first record whose id equals waypoint_id. Later duplicates are never reached.
std::optional<Json> WaypointUniverse::get_related(const std::string& waypoint_id) {
  reload_if_changed();
  for (std::size_t position = 0; position < waypoints_.size(); ++position) {
    const Json& record = waypoints_[position].record;
    if (record.value("id", Json()) != waypoint_id) continue;
    Json waypoint = record;
    // A derived record stores null under "connections", so its list is rebuilt here. Other records
    // keep whatever the file held.
    if (waypoints_[position].links == Links::kDerived) waypoint["connections"] = connections_json(position);
    const Json& connections = list_or_empty(waypoint, "connections");
    // "related" takes at most the first 10 connections, in list order.
    const std::size_t first = std::min<std::size_t>(10, connections.size());
    Json related(std::vector<Json>(connections.begin(), connections.begin() + static_cast<std::ptrdiff_t>(first)));
    return Json{{"waypoint", std::move(waypoint)},
                {"related", std::move(related)},
                {"sources", list_or_empty(record, "sources")},
                {"variants", list_or_empty(record, "variants")}};
  }
  // No waypoint matched; the route answers this with 404.
  return std::nullopt;
}

Json WaypointUniverse::get_stats() {
  reload_if_changed();
  std::vector<std::pair<std::string, std::size_t>> terms;
  // kept_term_index_ is set only when the file's own term index differed from the worked-out one,
  // so stats then count from the file's index. A value that is not an array counts 0.
  if (kept_term_index_) {
    for (const auto& [term, ids] : kept_term_index_->items()) terms.emplace_back(term, ids.is_array() ? ids.size() : 0);
  } else {
    for (const auto& [term, positions] : index_) terms.emplace_back(term, positions.size());
  }
  const std::size_t total_terms = terms.size();
  // Sorted by waypoint count, highest first; ties keep index order.
  std::stable_sort(terms.begin(), terms.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  Json top = Json::array();
  for (std::size_t i = 0; i < terms.size() && i < 10; ++i) top.push_back(Json{{"term", terms[i].first}, {"frequency", terms[i].second}});
  return Json{{"total_waypoints", waypoints_.size()},
              {"total_galleries", list_or_empty(top_, "galleries").size()},
              {"total_terms", total_terms},
              {"top_terms", top},
              {"metadata", top_["metadata"]}};
}

std::size_t WaypointUniverse::waypoint_count() {
  reload_if_changed();
  return waypoints_.size();
}

// Writes the whole document as the file would be written, with no old file to copy from, and
// parses it back. Derived connections and the term index therefore appear filled in, not as null.
Json WaypointUniverse::document() {
  reload_if_changed();
  std::string text;
  write_document([&](std::string_view piece) { text += piece; }, -1);
  return Json::parse(text);
}

}  // namespace orvex::galleries
