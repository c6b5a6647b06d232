/*
 * Imports the photo waypoints of one gallery into the universe. Every incoming waypoint is checked
 * and shaped before anything changes. Each one is then matched against existing waypoints that
 * share a term, scored by term overlap and title similarity. A match is merged into the candidate
 * with the highest frequency, and otherwise the waypoint is appended as new. Afterwards the
 * gallery list and counts are updated, connections and the term index are redone from the first
 * new position, and the file is saved. waypoints_ and entries_ are indexed by the same positions,
 * term numbers only grow, and a failed import reloads the file.
 */
#include "galleries/waypoint_universe.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <stdexcept>

#include "core/crypto.h"
#include "core/diff/sequence_matcher.h"
#include "core/json_string.h"
#include "core/utf8.h"
#include "core/text.h"
#include "core/times.h"
#include "galleries/universe_support.h"

namespace orvex::galleries {

using namespace universe;

namespace {

// The photo waypoints of a gallery as new universe waypoints; throws before anything
// changes when one of them cannot be taken.
std::vector<Json> collect_new_waypoints(const Json& gallery, const std::string& gallery_id, const std::string& user_id) {
  std::vector<Json> found;
  // Missing or non-list "photos" and "sub-points" count as empty rather than as errors.
  const Json& photos = list_or_empty(gallery, "photos");
  for (const Json& photo : photos) {
    for (const Json& point : list_or_empty(photo, "sub-points")) {
      if (!point.is_object()) throw std::runtime_error("A waypoint is not an object");
      // A missing title reads as null and is accepted, just like a text title.
      const Json title = point.value("title", Json());
      if (!title.is_null() && !title.is_string()) throw std::runtime_error("A waypoint title is not text");
      const Json terms = point.value("infoTerms", Json::array());
      // A missing list defaults to empty, and all_of holds on an empty list.
      const bool texts = terms.is_array() && std::all_of(terms.begin(), terms.end(), [](const Json& t) { return t.is_string(); });
      if (!texts) throw std::runtime_error("A waypoint's infoTerms is not a list of texts");
      Json waypoint = Json::object();
      waypoint["title"] = title;
      waypoint["description"] = point.value("description", Json());
      waypoint["infoTerms"] = terms;
      waypoint["type"] = point.value("type", Json("info"));
      // A photo that is not an object gives a null source photo.
      waypoint["source_photo"] = photo.is_object() ? photo.value("filename", Json()) : Json();
      waypoint["source_gallery"] = gallery_id;
      waypoint["user_id"] = user_id;
      waypoint["date_added"] = core::now_iso();
      found.push_back(std::move(waypoint));
    }
  }
  return found;
}

// One more than a count read from the universe file, which may hold a fraction or a whole
// number at the end of its range; a count that is no number counts as `otherwise`.
Json one_more(const Json& count, long long otherwise) {
  if (count.is_number_unsigned()) {
    const auto value = count.get<std::uint64_t>();
    // The largest unsigned count becomes a double, because adding one in 64 bits would wrap.
    return value < std::numeric_limits<std::uint64_t>::max() ? Json(value + 1) : Json(static_cast<double>(value) + 1);
  }
  if (count.is_number_integer()) {
    const auto value = count.get<std::int64_t>();
    // The largest signed count, 9223372036854775807, becomes the unsigned value
    // 9223372036854775808, which still fits in 64 bits.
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
  // Only ASCII letters are lower-cased. Converting to code points lets the cut at 20 characters
  // avoid splitting a UTF-8 sequence. The hash uses the title as given, so titles that differ only
  // in case get different ids.
  std::u32string lower = core::utf8_to_u32(core::ascii_lower(title));
  // Only blanks become dashes. For "Old Town Square" the readable part is "old-town-square".
  std::replace(lower.begin(), lower.end(), U' ', U'-');
  if (lower.size() > 20) lower.resize(20);
  return "wp-" + core::u32_to_utf8(lower) + "-" + core::md5_hex(title).substr(0, 6);
}

double _calculate_string_similarity(const std::string& a, const std::string& b) {
  return core::diff::similarity_ratio(core::ascii_lower(a), core::ascii_lower(b));
}

// dir_ is declared before file_, so it is set first and file_ can be built from it.
WaypointUniverse::WaypointUniverse(fs::path universe_dir) : dir_(std::move(universe_dir)), file_(dir_ / kUniverseFileName) {
  fs::create_directories(dir_);
  _load_universe();
}

void WaypointUniverse::start_empty() {
  const std::string now = core::now_iso();
  Json metadata = {{"version", "1.0"},      {"created", now},       {"last_updated", now},
                   {"total_waypoints", 0}, {"total_galleries", 0}, {"total_users", 0}};
  // "waypoints" and "term_index" hold null as placeholders, which keeps their place in the
  // top-level order.
  top_ = Json{{"metadata", metadata}, {"waypoints", nullptr}, {"term_index", nullptr}, {"galleries", Json::array()}};
  // Every table indexed by position or term number is cleared, so both kinds of number restart at
  // 0.
  waypoints_.clear();
  entries_.clear();
  term_numbers_.clear();
  term_texts_.clear();
  term_literals_.clear();
  id_numbers_.clear();
  postings_.clear();
  index_.clear();
  index_slots_.clear();
  kept_term_index_.reset();
  spans_.clear();
}

int WaypointUniverse::term_number(const std::string& term) {
  // A new term gets the next number, and its text, literal and posting list are added at that same
  // number, keeping the four tables in step. Queries call this too, so a query's unseen term gets
  // a number with an empty posting list.
  auto [found, added] = term_numbers_.try_emplace(term, static_cast<int>(term_texts_.size()));
  if (added) {
    term_texts_.push_back(term);
    core::append_json_string(term_literals_.emplace_back(), term, true);
    postings_.emplace_back();
  }
  return found->second;
}

void WaypointUniverse::add_entry(const Json& record) {
  // The position is the entry's index, and it must match the index of its waypoint. add_waypoint
  // therefore calls this just before appending the waypoint.
  const int position = static_cast<int>(entries_.size());
  Entry entry;
  entry.id = text_or_empty(record.value("id", Json()));
  // Equal ids share one number, and a new id takes the next number.
  entry.id_number = id_numbers_.try_emplace(entry.id, static_cast<int>(id_numbers_.size())).first->second;
  core::append_json_string(entry.id_literal, entry.id, true);
  entry.title_lower = core::ascii_lower(text_or_empty(record.value("title", Json())));
  // The size counts every item of the list, including non-text ones, while terms keeps only
  // distinct texts.
  entry.term_list_size = list_or_empty(record, "infoTerms").size();
  for (const std::string& term : terms_of(record)) {
    const int number = term_number(term);
    // Repeated terms are skipped so that a position appears at most once in each posting list.
    // Positions stay ascending because entries are only appended.
    if (std::find(entry.terms.begin(), entry.terms.end(), number) != entry.terms.end()) continue;
    entry.terms.push_back(number);
    postings_[number].push_back(position);
  }
  entries_.push_back(std::move(entry));
}

std::vector<int> WaypointUniverse::_find_similar_waypoints(const Json& waypoint, double threshold) {
  std::vector<int> mine;
  for (const std::string& term : terms_of(waypoint)) {
    const int number = term_number(term);
    if (std::find(mine.begin(), mine.end(), number) == mine.end()) mine.push_back(number);
  }
  // Only waypoints sharing a term can reach the threshold (no overlap scores at most 0.3).
  std::vector<int> candidates;
  // Each posting list is ascending, but their concatenation is not, so the positions are sorted
  // and repeats are removed. A waypoint without terms has no candidates and is always added as
  // new.
  for (int number : mine) candidates.insert(candidates.end(), postings_[number].begin(), postings_[number].end());
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  const std::string title = core::ascii_lower(text_or_empty(waypoint.value("title", Json())));
  std::vector<int> similar;
  for (int position : candidates) {
    const Entry& other = entries_[position];
    std::size_t shared = 0;
    // Both term lists are distinct, so this counts the size of their intersection.
    for (int number : mine) shared += std::count(other.terms.begin(), other.terms.end(), number);
    // Example: mine {a,b} and other {b,c,d} share 1 term, giving an overlap of 1/(2+3-1) = 0.25
    // and a score of at most 0.475, below 0.6. Identical term sets give an overlap of 1 and a
    // score of at least 0.7.
    const double overlap = static_cast<double>(shared) / static_cast<double>(mine.size() + other.terms.size() - shared);
    const double score = 0.7 * overlap + 0.3 * core::diff::similarity_ratio(title, other.title_lower);
    if (score >= threshold) similar.push_back(position);
  }
  // The sort puts the highest frequency first, and ties keep ascending position order.
  // import_changes merges into the front candidate.
  std::stable_sort(similar.begin(), similar.end(), [&](int a, int b) {
    return frequency_of(waypoints_[a].record) > frequency_of(waypoints_[b].record);
  });
  return similar;
}

void WaypointUniverse::merge_into(std::size_t target, const Json& waypoint, const std::string& gallery_id) {
  Waypoint& into = waypoints_[target];
  // Dropping the cached text makes the save write this record again instead of copying it from the
  // file.
  into.changed();
  Json& record = into.record;
  record["frequency"] = one_more(record.value("frequency", Json(1)), 1);
  record["sources"].push_back(source_of(waypoint));
  // A title that differs is kept as a variant. Two null titles compare equal and add no variant.
  if (record.value("title", Json()) != waypoint["title"]) {
    record["variants"].push_back(
        Json{{"title", waypoint["title"]}, {"description", waypoint["description"]}, {"source", gallery_id}});
  }
}

void WaypointUniverse::add_waypoint(const Json& waypoint) {
  Waypoint added;
  added.record = waypoint;
  // A title that is not text gives the id made from "".
  added.record["id"] = _generate_waypoint_id(waypoint["title"].is_string() ? waypoint["title"].get<std::string>() : "");
  added.record["frequency"] = 1;
  added.record["sources"] = Json::array({source_of(waypoint)});
  added.record["variants"] = Json::array();
  added.record["connections"] = nullptr;  // worked out from the terms
  // The entry is added before the waypoint is appended, so both land at the same position.
  add_entry(added.record);
  waypoints_.push_back(std::move(added));
}

Json WaypointUniverse::import_changes(const std::vector<Json>& incoming, const std::string& gallery_id,
                                      const std::string& user_id) {
  int merged = 0;
  int created = 0;
  // Every waypoint created by this import is appended at or after this position.
  const std::size_t first_new = waypoints_.size();
  for (const Json& waypoint : incoming) {
    // Each waypoint is matched against the universe as it grows, so two similar waypoints from the
    // same gallery merge with each other.
    const std::vector<int> similar = _find_similar_waypoints(waypoint);
    if (!similar.empty()) {
      merge_into(static_cast<std::size_t>(similar.front()), waypoint, gallery_id);
      ++merged;
    } else {
      add_waypoint(waypoint);
      ++created;
    }
  }
  Json& metadata = top_["metadata"];
  // This counts records, so merged waypoints do not raise it.
  metadata["total_waypoints"] = waypoints_.size();
  Json& galleries = top_["galleries"];
  const bool known = std::any_of(galleries.begin(), galleries.end(), [&](const Json& g) {
    return g.is_object() && g.value("gallery_id", Json()) == gallery_id;
  });
  // A gallery already listed adds no entry and does not raise the gallery count. A new entry's
  // waypoint_count counts only the waypoints it created.
  if (!known) {
    galleries.push_back(
        Json{{"gallery_id", gallery_id}, {"user_id", user_id}, {"waypoint_count", created}, {"created", core::now_iso()}});
    metadata["total_galleries"] = one_more(metadata.value("total_galleries", Json(0)), 0);
  }
  // Connections and the term index are redone before saving, so the file is written with both up
  // to date. A failure in any of the three steps reaches the catch in import_gallery.
  relink_after_import(first_new);
  _update_term_index(first_new);
  _save_universe();
  return Json{{"waypoints_imported", incoming.size()}, {"waypoints_merged", merged}, {"new_waypoints", created},
              {"gallery_id", gallery_id}, {"user_id", user_id}};
}

Json WaypointUniverse::import_gallery(const Json& gallery, const std::string& gallery_id, const std::string& user_id) {
  // The import starts from the file's current contents, even if another program has written it
  // since it was last read.
  reload_if_changed();
  // Checked before anything changes.
  const std::vector<Json> incoming = collect_new_waypoints(gallery, gallery_id, user_id);
  try {
    return import_changes(incoming, gallery_id, user_id);
  } catch (...) {
    // What the failed import changed in memory is dropped: the file stays the truth.
    _load_universe();
    throw;
  }
}

}  // namespace orvex::galleries
