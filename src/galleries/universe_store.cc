// Loading and saving the waypoint universe file.
#include <iostream>
#include <stdexcept>

#include "core/json_large.h"
#include "core/times.h"
#include "galleries/universe_writer.h"
#include "galleries/waypoint_universe.h"

namespace orvex::galleries {

namespace {

// An unreadable universe is kept aside under a name no earlier copy has taken, so that
// the first import (which writes a fresh file) never destroys what the user had.
void keep_damaged_file(const fs::path& path) {
  std::error_code ec;
  const std::string base = path.filename().string() + ".damaged-" + core::stamp();
  fs::path kept = path.parent_path() / base;
  for (int n = 2; fs::exists(fs::symlink_status(kept, ec)); ++n) kept = path.parent_path() / (base + "-" + std::to_string(n));
  fs::rename(path, kept, ec);
  if (ec) {
    std::cout << " Could not keep unreadable " << path.filename().string() << ": " << ec.message() << std::endl;
  } else {
    std::cout << " Kept unreadable " << path.filename().string() << " as " << kept.string() << std::endl;
  }
}

bool looks_like_universe(const Json& value) {
  if (!value.is_object()) return false;
  for (const char* name : {"waypoints", "galleries"}) {
    if (value.contains(name) && !value[name].is_array()) return false;
  }
  if (value.contains("metadata") && !value["metadata"].is_object()) return false;
  if (value.contains("term_index") && !value["term_index"].is_object()) return false;
  const auto waypoints = value.find("waypoints");
  return waypoints == value.end() ||
         std::all_of(waypoints->begin(), waypoints->end(), [](const Json& w) { return w.is_object(); });
}

}  // namespace

void WaypointUniverse::_load_universe() {
  universe_ = empty_universe();
  std::error_code ec;
  if (fs::exists(file_, ec)) {
    std::string error;
    std::optional<Json> loaded = core::read_large_json_file(file_, &error);
    if (loaded && looks_like_universe(*loaded)) {
      const Json defaults = universe_;
      universe_ = std::move(*loaded);
      for (const auto& [name, value] : defaults.items()) {
        if (!universe_.contains(name)) universe_[name] = value;
      }
    } else {
      std::cout << " Error loading waypoint universe: " << (loaded ? "not a universe file" : error) << std::endl;
      keep_damaged_file(file_);
    }
  }
  reset_entries();
  // Lists that are already current are trusted, so the first import rewrites only the
  // records its new waypoints touch; anything else is recomputed at that import.
  for (std::size_t position = 0; position < entries_.size(); ++position) {
    std::vector<Connection> built = compute_connections(position);
    if (stored_connections_match(position, built)) connections_[position] = std::move(built);
  }
}

void WaypointUniverse::_save_universe() {
  universe_["metadata"]["last_updated"] = core::now_iso();
  try {
    core::write_text_file_in_pieces(file_, [&](const core::TextSink& sink) { write_ascii_json(universe_, sink); });
    std::cout << "✅ Universe saved: " << file_.string() << std::endl;
  } catch (const std::exception& error) {
    std::cout << "❌ Failed to save universe: " << error.what() << std::endl;
    throw;
  }
}

}  // namespace orvex::galleries
