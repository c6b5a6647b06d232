#pragma once
// The waypoint universe: the photo waypoints of every imported gallery merged into one
// graph kept in DATA/waypoint-universe/waypoint-universe.json. Waypoints that are similar
// enough join (frequency, sources, variants); every waypoint is connected to the others
// it shares terms with; a term index serves the statistics.
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/json_io.h"

namespace orvex::galleries {

using Json = core::Json;
namespace fs = std::filesystem;

inline constexpr const char* kUniverseFileName = "waypoint-universe.json";

// "wp-" + the title lower-cased, spaces as "-", cut to 20 characters + "-" + the first six
// hex digits of the title's MD5.
std::string _generate_waypoint_id(const std::string& title);

// The similarity ratio of the two texts lower-cased (0 to 1).
double _calculate_string_similarity(const std::string& a, const std::string& b);

class WaypointUniverse {
 public:
  // Creates the directory when missing and loads the universe file. A file that cannot be
  // read as a universe is kept aside under a new name and the universe starts empty.
  explicit WaypointUniverse(fs::path universe_dir);

  // Throws std::runtime_error for a waypoint whose title or terms are of the wrong kind
  // (nothing changed) and when the file cannot be written.
  Json import_gallery(const Json& gallery, const std::string& gallery_id, const std::string& user_id);
  Json search(const std::string& query, long long limit = 10) const;
  std::optional<Json> get_related(const std::string& waypoint_id) const;
  Json get_stats() const;

  const Json& universe() const { return universe_; }
  fs::path file_path() const { return file_; }

 private:
  // What the matching works on, kept beside each waypoint record.
  struct Entry {
    std::string id;
    std::string title_lower;
    std::vector<int> terms;  // distinct term numbers, first appearance first
    std::size_t term_list_size = 0;
  };
  struct Connection {
    int other;
    std::vector<int> shared;
    double strength;
    bool operator==(const Connection&) const = default;
  };

  void _load_universe();
  void _save_universe();
  std::vector<int> _find_similar_waypoints(const Json& waypoint, double threshold = 0.6);
  void _build_connections(std::size_t position);
  std::vector<Connection> compute_connections(std::size_t position) const;
  // Whether a loaded record's connection list is what would be computed now.
  bool stored_connections_match(std::size_t position, const std::vector<Connection>& built) const;
  void _update_term_index();

  static Json empty_universe();
  void reset_entries();
  void add_entry(const Json& waypoint);
  int term_number(const std::string& term);
  Json connection_json(const Connection& connection) const;

  fs::path dir_;
  fs::path file_;
  Json universe_;
  std::vector<Entry> entries_;
  // As last written into each record; empty until computed here (a loaded file's lists are
  // not trusted to be current).
  std::vector<std::optional<std::vector<Connection>>> connections_;
  std::unordered_map<std::string, int> term_numbers_;
  std::vector<std::string> term_texts_;
  std::vector<std::vector<int>> postings_;  // term number -> waypoint positions, ascending
};

}  // namespace orvex::galleries
