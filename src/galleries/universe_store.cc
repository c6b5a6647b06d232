// Saving the waypoint universe file: records that did not change since the file was last
// read or written are copied from it as they stand; only the others are written anew.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <stdexcept>

#include "core/json_string.h"
#include "core/times.h"
#include "galleries/universe_writer.h"
#include "galleries/waypoint_universe.h"

namespace orvex::galleries {

namespace {

// An open file closed at the end of the scope.
struct OpenFile {
  int fd = -1;
  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

WaypointUniverse::FileState state_of(const struct stat& st) {
  WaypointUniverse::FileState state;
  state.exists = true;
  state.device = st.st_dev;
  state.inode = st.st_ino;
  state.size = st.st_size;
  state.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return state;
}

// A connection list at its fixed depth in the file (the list at 3 levels, its items at 4),
// from pieces written once.
void write_connections(PieceWriter& out, const WaypointUniverse::Connections& list,
                       const std::vector<WaypointUniverse::Entry>& entries, const std::vector<std::string>& term_literals) {
  if (list.items.empty()) {
    out.raw("[]");
    return;
  }
  std::string scratch;
  bool first = true;
  for (const WaypointUniverse::Connection& connection : list.items) {
    out.raw(first ? "[\n        {\n          \"waypoint_id\": " : ",\n        {\n          \"waypoint_id\": ");
    first = false;
    out.raw(entries[connection.other].id_literal);
    if (connection.shared_count == 0) {
      out.raw(",\n          \"shared_terms\": [],\n          \"strength\": ");
    } else {
      out.raw(",\n          \"shared_terms\": [\n            ");
      for (std::uint32_t k = 0; k < connection.shared_count; ++k) {
        if (k > 0) out.raw(",\n            ");
        out.raw(term_literals[list.shared[connection.first_shared + k]]);
      }
      out.raw("\n          ],\n          \"strength\": ");
    }
    out.raw(strength_text(connection.strength, scratch));
    out.raw("\n        }");
  }
  out.raw("\n      ]");
}

}  // namespace

WaypointUniverse::FileState WaypointUniverse::file_state() const {
  struct stat st;
  if (::stat(file_.c_str(), &st) != 0) return FileState{};
  return state_of(st);
}

void WaypointUniverse::reload_if_changed() {
  if (file_state() != file_state_) _load_universe();
}

void WaypointUniverse::write_document(const core::TextSink& sink, int old_file) {
  PieceWriter out(sink);
  std::vector<Span> spans(waypoints_.size());
  Connections connections;
  auto write_record = [&](std::size_t position) {
    Waypoint& waypoint = waypoints_[position];
    const Json& record = waypoint.record;
    if (waypoint.links != Links::kDerived) {
      out.value(record, 2);
      return;
    }
    if (waypoint.text_before.empty()) {
      // The record's own members as written, around its list, kept for the next time.
      std::string* text = &waypoint.text_before;
      text->assign("{");
      bool first = true;
      for (const auto& [key, value] : record.items()) {
        if (!first) *text += ',';
        first = false;
        *text += "\n      ";
        core::append_json_string(*text, key, true);
        *text += ": ";
        if (key == "connections") {
          text = &waypoint.text_after;
          continue;
        }
        append_json_value(*text, value, 3);
      }
      *text += "\n    }";
    }
    out.raw(waypoint.text_before);
    _build_connections(position, connections);
    write_connections(out, connections, entries_, term_literals_);
    out.raw(waypoint.text_after);
  };
  auto write_waypoints = [&] {
    if (waypoints_.empty()) {
      out.raw("[]");
      return;
    }
    out.raw('[');
    for (std::size_t i = 0; i < waypoints_.size();) {
      if (i > 0) out.raw(',');
      out.newline(2);
      if (old_file < 0 || waypoints_[i].dirty) {
        spans[i].offset = out.offset();
        write_record(i);
        spans[i].length = out.offset() - spans[i].offset;
        out.hand_over_when_full();
        ++i;
        continue;
      }
      // A stretch of unchanged records, with the separators between them, lies in one
      // piece in the old file.
      std::size_t end = i + 1;
      while (end < waypoints_.size() && !waypoints_[end].dirty) ++end;
      const std::uint64_t from = spans_[i].offset;
      const std::uint64_t start = out.offset();
      out.copy_from(old_file, from, spans_[end - 1].offset + spans_[end - 1].length - from);
      for (std::size_t k = i; k < end; ++k) spans[k] = Span{start + (spans_[k].offset - from), spans_[k].length};
      i = end;
    }
    out.newline(1);
    out.raw(']');
  };
  out.raw('{');
  bool first = true;
  for (const auto& [key, value] : top_.items()) {
    if (!first) out.raw(',');
    first = false;
    out.newline(1);
    out.string(key);
    out.raw(": ");
    if (key == "waypoints") write_waypoints();
    else if (key == "term_index") out.value(term_index_json(), 1);
    else out.value(value, 1);
    out.hand_over_when_full();
  }
  out.newline(0);
  out.raw('}');
  out.finish();
  written_spans_ = std::move(spans);
  written_bytes_ = out.offset();
}

void WaypointUniverse::_save_universe() {
  top_["metadata"]["last_updated"] = core::now_iso();
  OpenFile old;
  if (!spans_.empty() && spans_.size() <= waypoints_.size()) {
    old.fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    // Copied from only while it is still the very file last read or written.
    if (old.fd >= 0 && (::fstat(old.fd, &st) != 0 || !(state_of(st) == file_state_))) {
      ::close(old.fd);
      old.fd = -1;
    }
  }
  try {
    core::write_text_file_in_pieces(file_, [&](const core::TextSink& sink) { write_document(sink, old.fd); });
    std::cout << "✅ Universe saved: " << file_.string() << std::endl;
  } catch (const std::exception& error) {
    std::cout << "❌ Failed to save universe: " << error.what() << std::endl;
    throw;
  }
  file_state_ = file_state();
  spans_ = std::move(written_spans_);
  for (Waypoint& waypoint : waypoints_) waypoint.dirty = false;
  if (!file_state_.exists || static_cast<std::uint64_t>(file_state_.size) != written_bytes_) {
    // Another program wrote the file right after this save: it is read again next time.
    file_state_ = FileState{};
    file_state_.size = -1;
    spans_.clear();
  }
}

}  // namespace orvex::galleries
