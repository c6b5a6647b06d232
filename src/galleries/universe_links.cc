// Connections between waypoints and the term index, both worked out from the terms.
#include <algorithm>
#include <cmath>

#include "core/text.h"
#include "galleries/universe_support.h"
#include "galleries/waypoint_universe.h"

namespace orvex::galleries {

using namespace universe;

namespace {

// Rounds to two decimals, so 1/3 becomes 0.33. stored_connections_match compares a stored strength
// against this rounded value exactly.
double round2(double value) { return std::round(value * 100.0) / 100.0; }

}  // namespace

// Candidates are every entry in the postings of self's terms, sorted and deduplicated. Entries
// with self's id_number are skipped. For each candidate, the shared terms are appended to
// out.shared in self's term order, and the connection records its offset and count into that flat
// array. Strength is the shared count over self.term_list_size, rounded: sharing 2 of 3 gives
// 0.67.
void WaypointUniverse::_build_connections(std::size_t position, Connections& out) const {
  out.clear();
  const Entry& self = entries_[position];
  // Per-thread scratch storage, cleared on every call, so repeated builds reuse one buffer.
  thread_local std::vector<int> others;
  others.clear();
  for (int number : self.terms) others.insert(others.end(), postings_[number].begin(), postings_[number].end());
  std::sort(others.begin(), others.end());
  others.erase(std::unique(others.begin(), others.end()), others.end());
  for (int other : others) {
    if (entries_[other].id_number == self.id_number) continue;
    Connection connection{other, static_cast<std::uint32_t>(out.shared.size()), 0, 0};
    const auto& theirs = entries_[other].terms;
    for (int number : self.terms) {
      if (std::find(theirs.begin(), theirs.end(), number) != theirs.end()) out.shared.push_back(number);
    }
    connection.shared_count = static_cast<std::uint32_t>(out.shared.size()) - connection.first_shared;
    connection.strength = round2(static_cast<double>(connection.shared_count) / static_cast<double>(self.term_list_size));
    out.items.push_back(connection);
  }
  // Strongest first, equal strengths in universe order; lists are short, and an insertion
  // sort needs no buffer.
  auto& items = out.items;
  // Stable: an item moves only past strictly weaker ones, so equal strengths keep the ascending
  // position order the deduplication left.
  for (std::size_t i = 1; i < items.size(); ++i) {
    const Connection moving = items[i];
    std::size_t j = i;
    for (; j > 0 && items[j - 1].strength < moving.strength; --j) items[j] = items[j - 1];
    items[j] = moving;
  }
}

// The same build returned by value, for callers that keep no buffer.
WaypointUniverse::Connections WaypointUniverse::_build_connections(std::size_t position) const {
  Connections built;
  _build_connections(position, built);
  return built;
}

Json WaypointUniverse::connections_json(std::size_t position) const {
  const Waypoint& waypoint = waypoints_[position];
  // Only derived lists are worked out. Any other state returns the stored "connections" member, or
  // null when it is missing.
  if (waypoint.links != Links::kDerived) return waypoint.record.value("connections", Json());
  Json list = Json::array();
  const Connections built = _build_connections(position);
  for (const Connection& connection : built.items) {
    Json shared = Json::array();
    // Shared term numbers are mapped back to their text through term_texts_.
    for (std::uint32_t k = 0; k < connection.shared_count; ++k) shared.push_back(term_texts_[built.shared[connection.first_shared + k]]);
    list.push_back(Json{{"waypoint_id", entries_[connection.other].id}, {"shared_terms", shared}, {"strength", connection.strength}});
  }
  return list;
}

// True only when the stored list matches the built one item by item and in the same order. Each
// item needs the same waypoint id, exactly the same strength and the same number of shared terms.
// Every stored term must be known and lie in that connection's shared range, in any order.
bool WaypointUniverse::stored_connections_match(const Json& stored, const Connections& connections) const {
  const std::vector<Connection>& built = connections.items;
  if (!stored.is_array() || stored.size() != built.size()) return false;
  for (std::size_t i = 0; i < built.size(); ++i) {
    const auto first = connections.shared.begin() + built[i].first_shared;
    const auto last = first + built[i].shared_count;
    const Json& item = stored[i];
    if (!item.is_object()) return false;
    auto id = item.find("waypoint_id");
    auto strength = item.find("strength");
    auto shared = item.find("shared_terms");
    if (id == item.end() || !id->is_string() || id->get_ref<const std::string&>() != entries_[built[i].other].id) return false;
    if (strength == item.end() || !strength->is_number() || strength->get<double>() != built[i].strength) return false;
    if (shared == item.end() || !shared->is_array() || shared->size() != built[i].shared_count) return false;
    for (const Json& term : *shared) {
      auto known = term.is_string() ? term_numbers_.find(term.get_ref<const std::string&>()) : term_numbers_.end();
      if (known == term_numbers_.end() ||
          std::find(first, last, known->second) == last) {
        return false;
      }
    }
  }
  return true;
}

// Positions below first_new hold the waypoints that existed before the import. changed() runs only
// when a waypoint's links state switches, while dirty is set on every older waypoint that a new
// entry touches.
void WaypointUniverse::relink_after_import(std::size_t first_new) {
  // Lists the file held that were not current are worked out now, as every list is after
  // an import.
  for (std::size_t position = 0; position < first_new; ++position) {
    Waypoint& waypoint = waypoints_[position];
    if (waypoint.links != Links::kStale) continue;
    waypoint.record["connections"] = nullptr;
    waypoint.links = Links::kDerived;
    waypoint.changed();
  }
  // A list changes only when a new waypoint shares one of its terms (and is not itself).
  for (std::size_t added = first_new; added < entries_.size(); ++added) {
    for (int number : entries_[added].terms) {
      for (int position : postings_[number]) {
        // Skips the new entries themselves and any older entry with the new one's id_number.
        if (static_cast<std::size_t>(position) >= first_new || entries_[position].id_number == entries_[added].id_number) continue;
        Waypoint& waypoint = waypoints_[position];
        if (waypoint.links == Links::kKept) {
          waypoint.record["connections"] = nullptr;
          waypoint.links = Links::kDerived;
          waypoint.changed();
        }
        waypoint.dirty = true;
      }
    }
  }
}

// Resets the kept index so that term_index_json rebuilds from index_. Terms are lowercased. A term
// seen for the first time is appended to index_, and index_slots_ remembers its slot, so terms
// keep their first-seen order and later positions join the existing slot. A term repeated within
// one record adds its position twice. Non-string terms are ignored.
void WaypointUniverse::_update_term_index(std::size_t first) {
  kept_term_index_.reset();
  for (std::size_t position = first; position < waypoints_.size(); ++position) {
    for (const Json& term : list_or_empty(waypoints_[position].record, "infoTerms")) {
      if (!term.is_string()) continue;
      std::string key = core::ascii_lower(term.get_ref<const std::string&>());
      auto [slot, added] = index_slots_.try_emplace(key, index_.size());
      if (added) index_.emplace_back(std::move(key), std::vector<int>());
      index_[slot->second].second.push_back(static_cast<int>(position));
    }
  }
}

Json WaypointUniverse::term_index_json() const {
  // A kept index is returned as it is, without being rebuilt.
  if (kept_term_index_) return *kept_term_index_;
  Json index = Json::object();
  // Members are appended straight into the object's storage, so the output keeps index_ order.
  auto& members = index.get_ref<Json::object_t&>();
  members.reserve(index_.size());
  for (const auto& [term, positions] : index_) {
    Json ids = Json::array();
    // Each position becomes the waypoint record's "id", or null when the record has none.
    for (int position : positions) ids.push_back(waypoints_[position].record.value("id", Json()));
    members.emplace_back(term, std::move(ids));
  }
  return index;
}

}  // namespace orvex::galleries
