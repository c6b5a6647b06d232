// Reading the waypoint universe file into the kept universe. simdjson's on-demand parser
// reads the file in place; each record's own members become small values, and the
// connection lists (most of the file) are only compared with the lists the terms give.
#include <simdjson.h>

#include <cstring>
#include <iostream>
#include <unordered_set>

#include "core/mapped_file.h"
#include "core/times.h"
#include "core/utf8.h"
#include "galleries/universe_writer.h"
#include "galleries/waypoint_universe.h"

namespace orvex::galleries {

namespace {

namespace ondemand = simdjson::ondemand;
using simdjson::error_code;
using simdjson::SUCCESS;
using Members = Json::object_t::Container;

error_code read_json(ondemand::value value, Json& out, int depth);

// A string as the general reader takes it: no raw control character, valid UTF-8.
error_code read_string(ondemand::value value, Json& out) {
  std::string_view token = value.raw_json_token();
  while (!token.empty() && token.back() != '"') token.remove_suffix(1);
  for (const char c : token) {
    if (static_cast<unsigned char>(c) < 0x20) return simdjson::UNESCAPED_CHARS;
  }
  std::string_view text;
  if (const error_code e = value.get_string().get(text)) return e;
  if (!core::is_valid_utf8(text)) return simdjson::UTF8_ERROR;
  out = std::string(text);
  return SUCCESS;
}

// Members appended as they stand; only when a key repeats are they put in again one by one,
// so that the last value counts in the first one's place, as the general reader does.
error_code read_object(ondemand::object object, Json& out, int depth) {
  out = Json::object();
  auto& members = static_cast<Members&>(out.get_ref<Json::object_t&>());
  std::unordered_set<std::string> keys;
  bool repeated = false;
  for (auto field_result : object) {
    ondemand::field field;
    std::string_view key;
    if (const error_code e = std::move(field_result).get(field)) return e;
    if (const error_code e = field.unescaped_key().get(key)) return e;
    if (!core::is_valid_utf8(key)) return simdjson::UTF8_ERROR;
    Json item;
    if (const error_code e = read_json(field.value(), item, depth + 1)) return e;
    repeated = !keys.emplace(key).second || repeated;
    members.emplace_back(std::string(key), std::move(item));
  }
  if (!repeated) return SUCCESS;
  Json unique = Json::object();
  for (auto& [key, value] : members) unique[key] = std::move(value);
  out = std::move(unique);
  return SUCCESS;
}

error_code read_number(ondemand::value value, Json& out) {
  ondemand::number number;
  if (const error_code e = value.get_number().get(number)) return e;
  switch (number.get_number_type()) {
    case ondemand::number_type::signed_integer: {
      const std::int64_t whole = number.get_int64();
      out = whole >= 0 ? Json(static_cast<std::uint64_t>(whole)) : Json(whole);
      return SUCCESS;
    }
    case ondemand::number_type::unsigned_integer:
      out = number.get_uint64();
      return SUCCESS;
    default:
      out = number.get_double();
      return SUCCESS;
  }
}

error_code read_json(ondemand::value value, Json& out, int depth) {
  if (depth > core::kMaxJsonDepth) return simdjson::DEPTH_ERROR;
  ondemand::json_type type;
  if (const error_code e = value.type().get(type)) return e;
  switch (type) {
    case ondemand::json_type::object: {
      ondemand::object object;
      if (const error_code e = value.get_object().get(object)) return e;
      return read_object(object, out, depth);
    }
    case ondemand::json_type::array: {
      ondemand::array array;
      if (const error_code e = value.get_array().get(array)) return e;
      out = Json::array();
      for (auto item_result : array) {
        ondemand::value item;
        if (const error_code e = std::move(item_result).get(item)) return e;
        Json element;
        if (const error_code e = read_json(item, element, depth + 1)) return e;
        out.push_back(std::move(element));
      }
      return SUCCESS;
    }
    case ondemand::json_type::string:
      return read_string(value, out);
    case ondemand::json_type::number:
      return read_number(value, out);
    case ondemand::json_type::boolean: {
      bool flag = false;
      if (const error_code e = value.get_bool().get(flag)) return e;
      out = flag;
      return SUCCESS;
    }
    case ondemand::json_type::null: {
      bool is_null = false;
      if (const error_code e = value.is_null().get(is_null)) return e;
      if (!is_null) return simdjson::N_ATOM_ERROR;
      out = nullptr;
      return SUCCESS;
    }
  }
  return simdjson::TAPE_ERROR;
}

// Whether nothing but blanks follows the document's value.
bool at_end(ondemand::document& doc) {
  const char* rest = nullptr;
  return doc.current_location().get(rest) != SUCCESS;
}

// A stretch of the file read as a document of its own: what follows it up to
// `readable_end` may be read ahead but is not part of it.
error_code iterate_piece(ondemand::parser& parser, std::string_view piece, const char* readable_end,
                         ondemand::document& doc) {
  return parser.iterate(piece.data(), piece.size(), static_cast<std::size_t>(readable_end - piece.data())).get(doc);
}

// Whether the list reads exactly as `built` is written: same connections in the same order,
// each with just its three members in their order, the strength a fraction.
bool same_as_built(ondemand::parser& parser, std::string_view list, const char* readable_end,
                   const WaypointUniverse::Connections& connections, const std::vector<WaypointUniverse::Entry>& entries,
                   const std::vector<std::string>& terms) {
  const std::vector<WaypointUniverse::Connection>& built = connections.items;
  ondemand::document doc;
  ondemand::array array;
  if (iterate_piece(parser, list, readable_end, doc) || doc.get_array().get(array)) return false;
  std::size_t i = 0;
  for (auto item_result : array) {
    ondemand::object object;
    if (i >= built.size() || item_result.get_object().get(object)) return false;
    int member = 0;
    for (auto field_result : object) {
      ondemand::field field;
      std::string_view key;
      if (std::move(field_result).get(field) || field.unescaped_key().get(key)) return false;
      ondemand::value value = field.value();
      std::string_view text;
      if (member == 0) {
        if (key != "waypoint_id" || value.get_string().get(text) || text != entries[built[i].other].id) return false;
      } else if (member == 1) {
        ondemand::array shared;
        if (key != "shared_terms" || value.get_array().get(shared)) return false;
        std::size_t k = 0;
        for (auto term : shared) {
          if (k >= built[i].shared_count || term.get_string().get(text) ||
              text != terms[connections.shared[built[i].first_shared + k]]) {
            return false;
          }
          ++k;
        }
        if (k != built[i].shared_count) return false;
      } else if (member == 2) {
        ondemand::number_type type;
        double strength = 0;
        if (key != "strength" || value.get_number_type().get(type) || type != ondemand::number_type::floating_point_number ||
            value.get_double().get(strength) || strength != built[i].strength) {
          return false;
        }
      } else {
        return false;
      }
      ++member;
    }
    if (member != 3) return false;
    ++i;
  }
  return i == built.size() && at_end(doc);
}

using Waypoints = std::vector<WaypointUniverse::Waypoint>;
using LoadedLists = std::vector<std::pair<std::size_t, std::string_view>>;
using Links = WaypointUniverse::Links;

// The records of the list; a connection list is only noted with its text in the file (in
// `lists`) and holds null in its record.
bool read_waypoint_list(ondemand::value value, Waypoints& waypoints, LoadedLists& lists) {
  ondemand::array array;
  if (value.get_array().get(array)) return false;
  waypoints.clear();
  lists.clear();
  for (auto item_result : array) {
    ondemand::object object;
    if (item_result.get_object().get(object)) return false;
    WaypointUniverse::Waypoint waypoint;
    waypoint.record = Json::object();
    waypoint.links = Links::kStale;
    std::optional<std::string_view> list;
    for (auto field_result : object) {
      ondemand::field field;
      std::string_view key_view;
      if (std::move(field_result).get(field) || field.unescaped_key().get(key_view)) return false;
      if (!core::is_valid_utf8(key_view)) return false;
      const std::string key(key_view);
      ondemand::value member = field.value();
      ondemand::json_type type;
      if (member.type().get(type)) return false;
      if (key == "connections" && type == ondemand::json_type::array) {
        ondemand::array connections;
        std::string_view text;
        if (member.get_array().get(connections) || connections.raw_json().get(text)) return false;
        list = text;
        waypoint.record[key] = nullptr;
        waypoint.links = Links::kDerived;
        continue;
      }
      if (key == "connections") {
        list.reset();
        waypoint.links = Links::kStale;
      }
      Json read;
      if (read_json(member, read, 3)) return false;
      waypoint.record[key] = std::move(read);
    }
    if (list) lists.emplace_back(waypoints.size(), *list);
    waypoints.push_back(std::move(waypoint));
  }
  return true;
}

}  // namespace

bool WaypointUniverse::read_universe_text(const char* text, std::size_t size, std::size_t readable, LoadedLists& lists,
                                          std::optional<Json>& loaded_index) {
  start_empty();
  top_ = Json::object();
  ondemand::parser parser;
  ondemand::document doc;
  ondemand::object root;
  if (parser.iterate(text, size, readable).get(doc) || doc.get_object().get(root)) return false;
  for (auto field_result : root) {
    ondemand::field field;
    std::string_view key_view;
    if (std::move(field_result).get(field) || field.unescaped_key().get(key_view)) return false;
    if (!core::is_valid_utf8(key_view)) return false;
    const std::string key(key_view);
    ondemand::value value = field.value();
    if (key == "waypoints") {
      if (!read_waypoint_list(value, waypoints_, lists)) return false;
      top_[key] = nullptr;
      continue;
    }
    Json member;
    if (read_json(value, member, 1)) return false;
    if ((key == "metadata" || key == "term_index") && !member.is_object()) return false;
    if (key == "galleries" && !member.is_array()) return false;
    if (key == "term_index") {
      loaded_index = std::move(member);
      top_[key] = nullptr;
      continue;
    }
    top_[key] = std::move(member);
  }
  if (!at_end(doc)) return false;
  // Members the file lacks are added after its own, as a new universe has them.
  const std::string now = core::now_iso();
  if (!top_.contains("metadata")) {
    top_["metadata"] = Json{{"version", "1.0"},      {"created", now},       {"last_updated", now},
                            {"total_waypoints", 0}, {"total_galleries", 0}, {"total_users", 0}};
  }
  if (!top_.contains("waypoints")) top_["waypoints"] = nullptr;
  if (!top_.contains("term_index")) {
    top_["term_index"] = nullptr;
    loaded_index = Json::object();
  }
  if (!top_.contains("galleries")) top_["galleries"] = Json::array();
  for (const Waypoint& waypoint : waypoints_) add_entry(waypoint.record);
  _update_term_index(0);
  // A record without a list (or with something else in its place) that would have no
  // connections is current as it is.
  for (std::size_t position = 0; position < waypoints_.size(); ++position) {
    Waypoint& waypoint = waypoints_[position];
    if (waypoint.links == Links::kStale && _build_connections(position).items.empty()) waypoint.links = Links::kKept;
  }
  return true;
}

bool WaypointUniverse::settle_loaded(const LoadedLists& lists, const char* readable_end, const std::optional<Json>& loaded_index) {
  ondemand::parser parser;
  for (const auto& [position, text] : lists) {
    Waypoint& waypoint = waypoints_[position];
    const Connections built = _build_connections(position);
    if (same_as_built(parser, text, readable_end, built, entries_, term_texts_)) continue;
    ondemand::document doc;
    ondemand::value value;
    Json stored;
    if (iterate_piece(parser, text, readable_end, doc) || doc.get_value().get(value) || read_json(value, stored, 3) ||
        !at_end(doc)) {
      return false;
    }
    waypoint.record["connections"] = stored;
    waypoint.links = stored_connections_match(stored, built) ? Links::kKept : Links::kStale;
  }
  if (loaded_index && dump_ascii_json(*loaded_index) != dump_ascii_json(term_index_json())) kept_term_index_ = loaded_index;
  return true;
}

bool WaypointUniverse::matches_file(std::string_view file_text) {
  std::uint64_t at = 0;
  bool same = true;
  write_document(
      [&](std::string_view piece) {
        same = same && at + piece.size() <= file_text.size() && std::memcmp(file_text.data() + at, piece.data(), piece.size()) == 0;
        at += piece.size();
      },
      -1);
  return same && at == file_text.size();
}

bool WaypointUniverse::load_text(const char* text, std::size_t size, std::size_t readable, bool is_file) {
  LoadedLists lists;
  std::optional<Json> loaded_index;
  if (!read_universe_text(text, size, readable, lists, loaded_index)) return false;
  // A file this program wrote reads back exactly as it is written now: every list and the
  // term index are the worked-out ones, and every record lies where it was written.
  if (is_file && matches_file(std::string_view(text, size))) {
    spans_ = std::move(written_spans_);
    for (Waypoint& waypoint : waypoints_) waypoint.dirty = false;
    return true;
  }
  return settle_loaded(lists, text + readable, loaded_index);
}

void WaypointUniverse::_load_universe() {
  start_empty();
  FileState state = file_state();
  if (!state.exists) {
    file_state_ = state;
    return;
  }
  bool loaded = false;
  std::string error;
  if (std::optional<core::MappedFile> mapped = core::MappedFile::open(file_, simdjson::SIMDJSON_PADDING)) {
    const auto* text = reinterpret_cast<const char*>(mapped->data());
    loaded = load_text(text, mapped->size(), mapped->size() + simdjson::SIMDJSON_PADDING, true);
  }
  if (!loaded) {
    // What simdjson refuses the general reader may still take (a number beyond the range of
    // 64 bits); it also gives the reason when the file is no JSON at all.
    start_empty();
    if (std::optional<Json> general = core::read_json_file(file_, &error)) {
      const simdjson::padded_string text(core::dump_json(*general, true));
      loaded = load_text(text.data(), text.size(), text.size() + simdjson::SIMDJSON_PADDING, false);
      if (!loaded) error = "not a universe file";
    }
  }
  if (!loaded) {
    std::cout << " Error loading waypoint universe: " << error << std::endl;
    // Kept aside, so the first import (which writes a fresh file) never destroys it.
    core::keep_damaged_file(file_);
    start_empty();
    state = file_state();
  }
  file_state_ = state;
}

}  // namespace orvex::galleries
