#pragma once
// The snapshot file: one JSON object with `id`, `timestamp`, `session`, `files` (path ->
// {hash, size, lines, content}) and, for system snapshots only, `type`.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "timemachine/snapshot_doc.h"

namespace orvex::timemachine {

namespace fs = std::filesystem;

inline constexpr std::uintmax_t kMaxTrackedBytes = 1048576;  // larger files are left out

// One member of `files`.
struct TrackedFile {
  std::string key;      // path relative to the snapshot's base, '/' between components
  std::string content;  // valid UTF-8
  std::string hash;     // MD5 of content, 32 lower-case hex digits
  std::size_t size = 0;   // characters, not bytes
  std::size_t lines = 0;  // line feeds + 1
};

// Fills hash, size and lines from the content.
TrackedFile tracked_file(std::string key, std::string content);

struct SnapshotHeader {
  std::string id;
  std::string timestamp;
  std::string session;
  std::optional<std::string> type;  // "system" for system snapshots
};

// The file's text, byte for byte what core::dump_json gives for the same object (indent 2;
// non-ASCII as is unless `ensure_ascii`). With `rows`, also the rows of its index (sorted by
// path, the last of a repeated path counting), as SnapshotDoc::rows gives them.
std::string snapshot_text(const SnapshotHeader& header, const std::vector<TrackedFile>& files,
                          bool ensure_ascii = false, std::vector<SnapshotRow>* rows = nullptr);

// Writes the snapshot file atomically, replacing one of the same name. Throws on failure.
void write_snapshot(const fs::path& path, const SnapshotHeader& header, const std::vector<TrackedFile>& files,
                    bool ensure_ascii = false);

// "<label>_<YYYYmmdd_HHMMSS>" for the current local time, or for `when`.
std::string snapshot_id(const std::string& label);
std::string snapshot_id(const std::string& label, std::chrono::system_clock::time_point when);

// Writes a new snapshot file into `change_tracking` and gives its identifier. The
// identifier is `header.session` (the label) and the time `when`; when a snapshot of that
// identifier exists already, the next free second is taken, so a snapshot once written is
// never replaced. Sets `header.id`. Writes the snapshot's index beside it (a failure there
// only leaves it without one). Throws when the snapshot file cannot be written.
std::string write_new_snapshot(const fs::path& change_tracking, SnapshotHeader& header,
                               const std::vector<TrackedFile>& files, std::chrono::system_clock::time_point when,
                               bool ensure_ascii = false);

}  // namespace orvex::timemachine
