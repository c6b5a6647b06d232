#include "galleries/waypoint_universe.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <stdexcept>

#include "core/crypto.h"
#include "core/diff/sequence_matcher.h"
#include "core/utf8.h"
#include "core/text.h"
#include "core/times.h"

namespace orvex::galleries {

namespace {

std::string text_or_empty(const Json& value) { return value.is_string() ? value.get<std::string>() : ""; }

const Json& list_or_empty(const Json& object, const char* name) {
  static const Json empty = Json::array();
  if (!object.is_object()) return empty;
  auto found = object.find(name);
  return found != object.end() && found->is_array() ? *found : empty;
}

// A waypoint's terms; a list holding anything but texts counts as none.
std::vector<std::string> terms_of(const Json& waypoint) {
  std::vector<std::string> terms;
  for (const Json& term : list_or_empty(waypoint, "infoTerms")) {
    if (term.is_string()) terms.push_back(term.get<std::string>());
  }
  return terms;
}

double round2(double value) { return std::round(value * 100.0) / 100.0; }

// The photo waypoints of a gallery as new universe waypoints; throws before anything
// changes when one of them cannot be taken.
std::vector<Json> collect_new_waypoints(const Json& gallery, const std::string& gallery_id, const std::string& user_id) {
  std::vector<Json> found;
  const Json& photos = list_or_empty(gallery, "photos");
  for (const Json& photo : photos) {
    for (const Json& point : list_or_empty(photo, "sub-points")) {
      if (!point.is_object()) throw std::runtime_error("A waypoint is not an object");
      const Json title = point.value("title", Json());
      if (!title.is_null() && !title.is_string()) throw std::runtime_error("A waypoint title is not text");
      const Json terms = point.value("infoTerms", Json::array());
      const bool texts = terms.is_array() && std::all_of(terms.begin(), terms.end(), [](const Json& t) { return t.is_string(); });
      if (!texts) throw std::runtime_error("A waypoint's infoTerms is not a list of texts");
      Json waypoint = Json::object();
      waypoint["title"] = title;
      waypoint["description"] = point.value("description", Json());
      waypoint["infoTerms"] = terms;
      waypoint["type"] = point.value("type", Json("info"));
      waypoint["source_photo"] = photo.is_object() ? photo.value("filename", Json()) : Json();
      waypoint["source_gallery"] = gallery_id;
      waypoint["user_id"] = user_id;
      waypoint["date_added"] = core::now_iso();
      found.push_back(std::move(waypoint));
    }
  }
  return found;
}

double frequency_of(const Json& waypoint) {
  const Json value = waypoint.value("frequency", Json(1));
  return value.is_number() ? value.get<double>() : 1.0;
}

// One more than a count read from the universe file, which may hold a fraction or a whole
// number at the end of its range; a count that is no number counts as `otherwise`.
Json one_more(const Json& count, long long otherwise) {
  if (count.is_number_unsigned()) {
    const auto value = count.get<std::uint64_t>();
    return value < std::numeric_limits<std::uint64_t>::max() ? Json(value + 1) : Json(static_cast<double>(value) + 1);
  }
  if (count.is_number_integer()) {
    const auto value = count.get<std::int64_t>();
    return value < std::numeric_limits<std::int64_t>::max() ? Json(value + 1) : Json(static_cast<std::uint64_t>(value) + 1);
  }
  if (count.is_number_float()) return Json(count.get<double>() + 1);
  return Json(otherwise + 1);
}

Json source_of(const Json& waypoint) {
  return Json{{"gallery_id", waypoint["source_gallery"]},
              {"user_id", waypoint["user_id"]},
              {"photo", waypoint["source_photo"]},
              {"date_added", waypoint["date_added"]}};
}

}  // namespace

std::string _generate_waypoint_id(const std::string& title) {
  std::u32string lower = core::utf8_to_u32(core::ascii_lower(title));
  std::replace(lower.begin(), lower.end(), U' ', U'-');
  if (lower.size() > 20) lower.resize(20);
  return "wp-" + core::u32_to_utf8(lower) + "-" + core::md5_hex(title).substr(0, 6);
}

double _calculate_string_similarity(const std::string& a, const std::string& b) {
  return core::diff::similarity_ratio(core::ascii_lower(a), core::ascii_lower(b));
}

WaypointUniverse::WaypointUniverse(fs::path universe_dir) : dir_(std::move(universe_dir)), file_(dir_ / kUniverseFileName) {
  fs::create_directories(dir_);
  _load_universe();
}

Json WaypointUniverse::empty_universe() {
  const std::string now = core::now_iso();
  Json metadata = {{"version", "1.0"},      {"created", now},       {"last_updated", now},
                   {"total_waypoints", 0}, {"total_galleries", 0}, {"total_users", 0}};
  return Json{{"metadata", metadata}, {"waypoints", Json::array()}, {"term_index", Json::object()},
              {"galleries", Json::array()}};
}

int WaypointUniverse::term_number(const std::string& term) {
  auto [found, added] = term_numbers_.try_emplace(term, static_cast<int>(term_texts_.size()));
  if (added) {
    term_texts_.push_back(term);
    postings_.emplace_back();
  }
  return found->second;
}

void WaypointUniverse::add_entry(const Json& waypoint) {
  const int position = static_cast<int>(entries_.size());
  Entry entry;
  entry.id = text_or_empty(waypoint.value("id", Json()));
  entry.title_lower = core::ascii_lower(text_or_empty(waypoint.value("title", Json())));
  const std::vector<std::string> terms = terms_of(waypoint);
  entry.term_list_size = list_or_empty(waypoint, "infoTerms").size();
  for (const std::string& term : terms) {
    const int number = term_number(term);
    if (std::find(entry.terms.begin(), entry.terms.end(), number) != entry.terms.end()) continue;
    entry.terms.push_back(number);
    postings_[number].push_back(position);
  }
  entries_.push_back(std::move(entry));
  connections_.emplace_back();
}

void WaypointUniverse::reset_entries() {
  entries_.clear();
  connections_.clear();
  term_numbers_.clear();
  term_texts_.clear();
  postings_.clear();
  for (const Json& waypoint : universe_["waypoints"]) add_entry(waypoint);
}

std::vector<int> WaypointUniverse::_find_similar_waypoints(const Json& waypoint, double threshold) {
  std::vector<int> mine;
  for (const std::string& term : terms_of(waypoint)) {
    const int number = term_number(term);
    if (std::find(mine.begin(), mine.end(), number) == mine.end()) mine.push_back(number);
  }
  // Only waypoints sharing a term can reach the threshold (no overlap scores at most 0.3).
  std::vector<int> candidates;
  for (int number : mine) candidates.insert(candidates.end(), postings_[number].begin(), postings_[number].end());
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  const std::string title = text_or_empty(waypoint.value("title", Json()));
  std::vector<int> similar;
  for (int position : candidates) {
    const Entry& other = entries_[position];
    std::size_t shared = 0;
    for (int number : mine) shared += std::count(other.terms.begin(), other.terms.end(), number);
    const double overlap = static_cast<double>(shared) / static_cast<double>(mine.size() + other.terms.size() - shared);
    const double score = 0.7 * overlap + 0.3 * core::diff::similarity_ratio(core::ascii_lower(title), other.title_lower);
    if (score >= threshold) similar.push_back(position);
  }
  const Json& waypoints = universe_["waypoints"];
  std::stable_sort(similar.begin(), similar.end(),
                   [&](int a, int b) { return frequency_of(waypoints[a]) > frequency_of(waypoints[b]); });
  return similar;
}

Json WaypointUniverse::connection_json(const Connection& connection) const {
  Json shared = Json::array();
  for (int number : connection.shared) shared.push_back(term_texts_[number]);
  return Json{{"waypoint_id", entries_[connection.other].id}, {"shared_terms", shared}, {"strength", connection.strength}};
}

std::vector<WaypointUniverse::Connection> WaypointUniverse::compute_connections(std::size_t position) const {
  const Entry& self = entries_[position];
  std::vector<int> others;
  for (int number : self.terms) others.insert(others.end(), postings_[number].begin(), postings_[number].end());
  std::sort(others.begin(), others.end());
  others.erase(std::unique(others.begin(), others.end()), others.end());
  std::vector<Connection> built;
  for (int other : others) {
    if (entries_[other].id == self.id) continue;
    Connection connection{other, {}, 0};
    for (int number : self.terms) {
      const auto& theirs = entries_[other].terms;
      if (std::find(theirs.begin(), theirs.end(), number) != theirs.end()) connection.shared.push_back(number);
    }
    connection.strength = round2(static_cast<double>(connection.shared.size()) / static_cast<double>(self.term_list_size));
    built.push_back(std::move(connection));
  }
  std::stable_sort(built.begin(), built.end(), [](const Connection& a, const Connection& b) { return a.strength > b.strength; });
  return built;
}

void WaypointUniverse::_build_connections(std::size_t position) {
  std::vector<Connection> built = compute_connections(position);
  // Building JSON is the costly part: records whose connections did not change keep theirs.
  if (connections_[position] && *connections_[position] == built) return;
  Json list = Json::array();
  for (const Connection& connection : built) list.push_back(connection_json(connection));
  universe_["waypoints"][position]["connections"] = std::move(list);
  connections_[position] = std::move(built);
}

bool WaypointUniverse::stored_connections_match(std::size_t position, const std::vector<Connection>& built) const {
  const Json& stored = list_or_empty(universe_["waypoints"][position], "connections");
  if (stored.size() != built.size()) return false;
  for (std::size_t i = 0; i < built.size(); ++i) {
    const Json& item = stored[i];
    if (!item.is_object()) return false;
    auto id = item.find("waypoint_id");
    auto strength = item.find("strength");
    auto shared = item.find("shared_terms");
    if (id == item.end() || !id->is_string() || id->get_ref<const std::string&>() != entries_[built[i].other].id) return false;
    if (strength == item.end() || !strength->is_number() || strength->get<double>() != built[i].strength) return false;
    if (shared == item.end() || !shared->is_array() || shared->size() != built[i].shared.size()) return false;
    for (const Json& term : *shared) {
      auto known = term.is_string() ? term_numbers_.find(term.get_ref<const std::string&>()) : term_numbers_.end();
      if (known == term_numbers_.end() ||
          std::find(built[i].shared.begin(), built[i].shared.end(), known->second) == built[i].shared.end()) {
        return false;
      }
    }
  }
  return true;
}

void WaypointUniverse::_update_term_index() {
  // The index object is filled through a hash of its keys: looking a key up in the
  // order-keeping object itself would scan all earlier keys for every term.
  Json index = Json::object();
  auto& members = index.get_ref<Json::object_t&>();
  std::unordered_map<std::string, std::size_t> slots;
  for (const Json& waypoint : universe_["waypoints"]) {
    const Json id = waypoint.value("id", Json());
    for (const Json& term : list_or_empty(waypoint, "infoTerms")) {
      if (!term.is_string()) continue;
      std::string key = core::ascii_lower(term.get_ref<const std::string&>());
      auto [slot, added] = slots.try_emplace(key, members.size());
      if (added) members.emplace_back(std::move(key), Json::array());
      (members.begin() + static_cast<std::ptrdiff_t>(slot->second))->second.push_back(id);
    }
  }
  universe_["term_index"] = std::move(index);
}

Json WaypointUniverse::import_gallery(const Json& gallery, const std::string& gallery_id, const std::string& user_id) {
  const std::vector<Json> incoming = collect_new_waypoints(gallery, gallery_id, user_id);
  int merged = 0;
  int created = 0;
  Json& waypoints = universe_["waypoints"];
  for (const Json& waypoint : incoming) {
    const std::vector<int> similar = _find_similar_waypoints(waypoint);
    if (!similar.empty()) {
      Json& target = waypoints[similar.front()];
      target["frequency"] = one_more(target.value("frequency", Json(1)), 1);
      target["sources"].push_back(source_of(waypoint));
      if (target.value("title", Json()) != waypoint["title"]) {
        target["variants"].push_back(
            Json{{"title", waypoint["title"]}, {"description", waypoint["description"]}, {"source", gallery_id}});
      }
      ++merged;
      continue;
    }
    Json added = waypoint;
    added["id"] = _generate_waypoint_id(waypoint["title"].is_string() ? waypoint["title"].get<std::string>() : "");
    added["frequency"] = 1;
    added["sources"] = Json::array({source_of(waypoint)});
    added["variants"] = Json::array();
    added["connections"] = Json::array();
    waypoints.push_back(added);
    add_entry(added);
    ++created;
  }
  Json& metadata = universe_["metadata"];
  metadata["total_waypoints"] = waypoints.size();
  Json& galleries = universe_["galleries"];
  const bool known = std::any_of(galleries.begin(), galleries.end(), [&](const Json& g) {
    return g.is_object() && g.value("gallery_id", Json()) == gallery_id;
  });
  if (!known) {
    galleries.push_back(
        Json{{"gallery_id", gallery_id}, {"user_id", user_id}, {"waypoint_count", created}, {"created", core::now_iso()}});
    metadata["total_galleries"] = one_more(metadata.value("total_galleries", Json(0)), 0);
  }
  for (std::size_t position = 0; position < entries_.size(); ++position) _build_connections(position);
  _update_term_index();
  _save_universe();
  return Json{{"waypoints_imported", incoming.size()}, {"waypoints_merged", merged}, {"new_waypoints", created},
              {"gallery_id", gallery_id}, {"user_id", user_id}};
}

}  // namespace orvex::galleries
