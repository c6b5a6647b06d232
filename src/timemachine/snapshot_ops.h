#pragma once
// What the user does with snapshots: mark and unmark milestones, delete, prune, restore
// one file, and take back the last restore. The same operations serve projects (base = the
// project directory) and the system (base = the data root). They turn a request down with
// http::Refusal; the routes answer it as {"success": false, "error": text} with its status.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json_io.h"
#include "http/refusal.h"

namespace orvex::timemachine {

using Json = core::Json;
namespace fs = std::filesystem;

// Adds a milestone record (id, label, note, timestamp, protected, and `type` when given)
// unless the snapshot already is one. Refusal 404 "Snapshot not found".
void mark_milestone(const fs::path& change_tracking, const std::string& snapshot_id, const std::string& label,
                    const std::string& note, const std::optional<std::string>& type = std::nullopt);

// Drops every record of the snapshot and writes the file (also when nothing changed).
void unmark_milestone(const fs::path& change_tracking, const std::string& snapshot_id);

// Refusal 400 "Cannot delete a milestone", 404 "Snapshot not found", 500 (the error).
void delete_snapshot(const fs::path& change_tracking, const std::string& snapshot_id);

// Removes every snapshot that is not a milestone after the newest `keep_last` of them;
// gives the removed identifiers, newest first.
std::vector<std::string> prune_snapshots(const fs::path& change_tracking, long long keep_last);

// Writes the snapshot's text of `file_path` (relative to `base`) back, keeping the current
// text in `<file>.backup`. Gives the backup's full path, or "" when none was made.
// HttpError 404 for a missing snapshot; Refusal 400 "File not found in snapshot" and
// "Invalid file path".
std::string restore_file(const fs::path& base, const fs::path& change_tracking, const std::string& snapshot_id,
                         const std::string& file_path);

struct UndoResult {
  fs::path from_backup;
  fs::path redo;
};

// Puts `<file>.backup` back in place of the file, keeping the replaced text in
// `<file>.redo`. Refusal 400 "Invalid file path", 400 "No backup found to undo",
// 500 (the error text).
UndoResult undo_last_restore(const fs::path& base, const std::string& file_path);

}  // namespace orvex::timemachine
