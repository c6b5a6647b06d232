#pragma once
// The waypoint universe: the photo waypoints of every imported gallery merged into one
// graph kept in DATA/waypoint-universe/waypoint-universe.json. Waypoints that are similar
// enough join (frequency, sources, variants); every waypoint is connected to the others
// it shares terms with; a term index serves the statistics.
//
// The universe is read once and then kept between requests: each waypoint's own members as
// they were read, its connections and the term index as numbers worked out from the terms
// (the file's lists are what these give, checked when the file is read). An import changes
// the few records it touches, and the save copies every other record's bytes from the file
// it wrote last. The file is the truth: when its size, time or identity changed since it
// was last read or written (another program wrote it, or it was removed), it is read again
// before the next request is answered.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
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
  // (nothing changed) and when the file cannot be written; a failed import leaves the
  // universe as the file holds it.
  Json import_gallery(const Json& gallery, const std::string& gallery_id, const std::string& user_id);
  Json search(const std::string& query, long long limit = 10);
  std::optional<Json> get_related(const std::string& waypoint_id);
  Json get_stats();

  // The whole universe as the file would hold it now (for tests and the benchmark).
  Json document();
  std::size_t waypoint_count();
  fs::path file_path() const { return file_; }

  // What the matching and the connections work on, kept beside each waypoint record.
  struct Entry {
    std::string id;
    int id_number = 0;        // equal numbers for equal ids
    std::string id_literal;   // the id as the file writes it
    std::string title_lower;
    std::vector<int> terms;  // distinct term numbers, first appearance first
    std::size_t term_list_size = 0;
  };
  struct Connection {
    int other = 0;
    std::uint32_t first_shared = 0;  // the shared terms: Connections::shared[first, first + count)
    std::uint32_t shared_count = 0;
    double strength = 0;
  };
  struct Connections {
    std::vector<Connection> items;
    std::vector<int> shared;  // term numbers
    void clear() {
      items.clear();
      shared.clear();
    }
  };
  // Where a record's connection list comes from.
  enum class Links : std::uint8_t {
    kDerived,  // worked out from the terms; the record holds null in its place
    kKept,     // the file's own list, current but written otherwise; kept until it changes
    kStale,    // the file's list (or none) is not current; worked out at the next import
  };
  struct Waypoint {
    Json record;  // every member in its order, as read or made
    Links links = Links::kDerived;
    bool dirty = true;  // not (or no longer) as written in the file
    // A derived record as written, around its connection list; empty until first written
    // and after any change to its own members.
    std::string text_before;
    std::string text_after;
    void changed() {
      dirty = true;
      text_before.clear();
      text_after.clear();
    }
  };
  // A record's place in the file last read or written.
  struct Span {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
  };
  struct FileState {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t mtime_ns = 0;
    bool operator==(const FileState&) const = default;
  };

 private:
  // Loading (universe_load.cc). A record's connection list as it stands in the file.
  using LoadedLists = std::vector<std::pair<std::size_t, std::string_view>>;
  void _load_universe();
  bool load_text(const char* text, std::size_t size, std::size_t readable, bool is_file);
  bool read_universe_text(const char* text, std::size_t size, std::size_t readable, LoadedLists& lists,
                          std::optional<Json>& loaded_index);
  bool settle_loaded(const LoadedLists& lists, const char* readable_end, const std::optional<Json>& loaded_index);
  bool matches_file(std::string_view file_text);
  void reload_if_changed();
  FileState file_state() const;

  // Saving (universe_store.cc).
  void _save_universe();
  void write_document(const core::TextSink& sink, int old_file);

  // Matching, connections, the term index (waypoint_universe.cc, universe_links.cc).
  void start_empty();
  void add_entry(const Json& record);
  int term_number(const std::string& term);
  std::vector<int> _find_similar_waypoints(const Json& waypoint, double threshold = 0.6);
  // Into `out`, reused between calls (a save works out thousands of lists).
  void _build_connections(std::size_t position, Connections& out) const;
  Connections _build_connections(std::size_t position) const;
  Json connections_json(std::size_t position) const;
  bool stored_connections_match(const Json& stored, const Connections& built) const;
  void relink_after_import(std::size_t first_new);
  void _update_term_index(std::size_t first);
  Json term_index_json() const;
  void merge_into(std::size_t target, const Json& waypoint, const std::string& gallery_id);
  void add_waypoint(const Json& waypoint);
  Json import_changes(const std::vector<Json>& incoming, const std::string& gallery_id, const std::string& user_id);

  fs::path dir_;
  fs::path file_;
  // The top-level members in their order; "waypoints" and (while derived) "term_index" hold
  // null there and live below.
  Json top_;
  std::vector<Waypoint> waypoints_;
  std::vector<Entry> entries_;
  std::unordered_map<std::string, int> term_numbers_;
  std::vector<std::string> term_texts_;
  std::vector<std::string> term_literals_;  // each term as the file writes it
  std::unordered_map<std::string, int> id_numbers_;
  std::vector<std::vector<int>> postings_;  // term number -> waypoint positions, ascending
  // The term index: lower-cased terms in order of first appearance, each with the positions
  // of the waypoints listing it (once per listing).
  std::vector<std::pair<std::string, std::vector<int>>> index_;
  std::unordered_map<std::string, std::size_t> index_slots_;
  // The file's own term index while it differs from the one worked out (until an import).
  std::optional<Json> kept_term_index_;
  // The file as last read or written, and where each record lies in it (empty: unknown).
  FileState file_state_;
  std::vector<Span> spans_;
  // What the last write_document made.
  std::vector<Span> written_spans_;
  std::uint64_t written_bytes_ = 0;
};

}  // namespace orvex::galleries
