#include "timemachine/snapshot_ops.h"

#include "core/fs_util.h"
#include "core/times.h"
#include "timemachine/indexed_snapshot.h"
#include "timemachine/snapshot_store.h"
#include "timemachine/text_files.h"

namespace orvex::timemachine {

void mark_milestone(const fs::path& change_tracking, const std::string& snapshot_id, const std::string& label,
                    const std::string& note, const std::optional<std::string>& type) {
  // Runs before any milestone lookup, so an id that fails is_valid_snapshot_id (for example one
  // containing '/') gets 404 like an absent file.
  if (!snapshot_exists(change_tracking, snapshot_id)) throw http::Refusal(404, "Snapshot not found");
  Json records = _tm_load_milestones(change_tracking);
  // An id that is already marked leaves the existing record as it was: the new label, note and
  // type are dropped and nothing is written.
  if (_tm_milestone_ids(change_tracking).count(snapshot_id) != 0) return;
  Json record = Json::object();
  record["id"] = snapshot_id;
  record["label"] = label;
  record["note"] = note;
  record["timestamp"] = core::now_iso();
  record["protected"] = true;
  if (type) record["type"] = *type;
  records.push_back(std::move(record));
  _tm_save_milestones(change_tracking, records);
}

void unmark_milestone(const fs::path& change_tracking, const std::string& snapshot_id) {
  Json kept = Json::array();
  for (const Json& record : _tm_load_milestones(change_tracking)) {
    // Records that are not objects or have no "id" are kept untouched; every record with this id
    // is removed, and the file is rewritten even when none matched.
    const bool same = record.is_object() && record.contains("id") && record["id"] == snapshot_id;
    if (!same) kept.push_back(record);
  }
  _tm_save_milestones(change_tracking, kept);
}

void delete_snapshot(const fs::path& change_tracking, const std::string& snapshot_id) {
  // The milestone check comes first, so a marked snapshot answers 400 and is never touched; unmark
  // it before deleting.
  if (_tm_milestone_ids(change_tracking).count(snapshot_id) != 0) throw http::Refusal(400, "Cannot delete a milestone");
  if (!snapshot_exists(change_tracking, snapshot_id)) throw http::Refusal(404, "Snapshot not found");
  std::error_code error;
  const fs::path file = _tm_snapshot_file(change_tracking, snapshot_id);
  fs::remove(file, error);
  if (error) throw http::Refusal(500, error.message());
  // Drops the index kept for the removed file so it cannot outlive its snapshot.
  remove_index(file);
}

std::vector<std::string> prune_snapshots(const fs::path& change_tracking, long long keep_last) {
  const std::set<std::string> milestones = _tm_milestone_ids(change_tracking);
  std::vector<std::string> deleted;
  long long counted = 0;
  // The policy uses existing indexes and writes new ones; the listing is newest first, which is
  // what makes the first `keep_last` non-milestones the newest ones. Example: 12 snapshots with
  // s12 and s10 marked and keep_last 3 keep s11, s09 and s08 and remove s07 down to s01.
  for (const Json& summary : _tm_list_snapshots(change_tracking, IndexPolicy{true, true})) {
    // A non-string id is turned into its JSON text; such a text is then unlikely to pass
    // snapshot_exists, so that entry is skipped.
    const std::string id = summary["id"].is_string() ? summary["id"].get<std::string>() : summary["id"].dump();
    if (milestones.count(id) != 0) continue;
    // A zero or negative keep_last counts nothing as kept. Ids that are not valid snapshot files
    // are passed over without removal.
    if (++counted <= keep_last || !snapshot_exists(change_tracking, id)) continue;
    const fs::path file = _tm_snapshot_file(change_tracking, id);
    std::error_code error;
    // A removal that fails or finds nothing is left out of the result silently, so the returned
    // list holds only files actually removed.
    if (fs::remove(file, error) && !error) {
      remove_index(file);
      deleted.push_back(id);
    }
  }
  return deleted;
}

std::string restore_file(const fs::path& base, const fs::path& change_tracking, const std::string& snapshot_id,
                         const std::string& file_path) {
  const auto [found, content] = with_index_fallback(true, [&](const IndexPolicy& policy) {
    const IndexedSnapshot snapshot = load_indexed_snapshot(change_tracking, snapshot_id, policy);
    return std::make_pair(snapshot.has(file_path), snapshot.content(file_path));
  });
  // The snapshot is checked before the path, so an entry the snapshot lacks is refused as absent
  // even when its path would also be refused.
  if (!found) throw http::Refusal(400, "File not found in snapshot");
  const std::optional<fs::path> target = core::resolve_inside(base, file_path);
  if (!target) throw http::Refusal(400, "Invalid file path");
  // Creates missing parent directories so files deleted since the snapshot, or in new
  // subdirectories, can be recreated; this runs only after resolve_inside has accepted the path.
  fs::create_directories(target->parent_path());
  std::string backup;
  std::error_code error;
  // A backup is made only when the target exists and reads as text; otherwise the returned path
  // stays "" and an older `.backup` is left as it was.
  if (fs::exists(*target, error)) {
    const fs::path backup_path = target->string() + ".backup";
    try {
      const std::optional<std::string> current = read_text_lossy(*target);
      if (current) {
        core::write_text_file(backup_path, *current);
        backup = backup_path.string();
      }
    } catch (const std::exception&) {
      // A restore without a backup is still a restore; only the undo is lost.
    }
  }
  core::write_text_file(*target, content);
  return backup;
}

UndoResult undo_last_restore(const fs::path& base, const std::string& file_path) {
  const std::optional<fs::path> target = core::resolve_inside(base, file_path);
  if (!target) throw http::Refusal(400, "Invalid file path");
  // Both paths are derived from the target. The backup is never removed here, so a second undo
  // swaps the same backup in again.
  UndoResult result{target->string() + ".backup", target->string() + ".redo"};
  std::error_code error;
  if (!fs::exists(result.from_backup, error)) throw http::Refusal(400, "No backup found to undo");
  try {
    std::string reason;
    std::string current;
    // A missing target counts as empty text, so the redo file is then written empty. A target that
    // exists but cannot be read, such as a directory, aborts before anything is written.
    if (fs::exists(*target, error)) {
      std::optional<std::string> text = read_text_lossy(*target, &reason);
      if (!text) throw std::runtime_error(reason + ": '" + target->string() + "'");
      current = std::move(*text);
    }
    // The redo copy is written before the target is overwritten, so a failure in between still
    // leaves the replaced text recoverable.
    core::write_text_file(result.redo, current);
    std::optional<std::string> previous = read_text_lossy(result.from_backup, &reason);
    if (!previous) throw std::runtime_error(reason + ": '" + result.from_backup.string() + "'");
    core::write_text_file(*target, *previous);
  } catch (const std::exception& failure) {
    // Any read or write failure, including those thrown above with the offending path, becomes a
    // 500 refusal carrying the message.
    throw http::Refusal(500, failure.what());
  }
  return result;
}

}  // namespace orvex::timemachine
