/*
 * Finds which files were added, removed or modified between two snapshots, and counts the changed
 * lines of each modified file. load_last_two lists the two newest snapshots of a change-tracking
 * folder and reuses the listing's indexes where it can. The IndexedSnapshot overload of
 * compare_snapshots merges two path-sorted row lists and passes the pairs with different hashes to
 * count_changes, which splits the diffing over two threads. comparison_json turns the ids and the
 * result into the reply body.
 */
#include "timemachine/compare.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "http/http_error.h"
#include "timemachine/snapshot_ops.h"
#include "timemachine/snapshot_store.h"

namespace orvex::timemachine {

namespace {

std::string id_text(const Json& id) {
  return id.is_string() ? id.get<std::string>() : id.dump();
}

// The listing may have indexed the file already; it is the snapshot of that id when the
// file is named after it. Otherwise the id names another file (or none) and is loaded as such.
IndexedSnapshot take_snapshot(const fs::path& change_tracking, ListedSnapshot& item, const std::string& id,
                              const IndexPolicy& policy) {
  // The index is moved out of the listing item, so each item can feed only one snapshot.
  if (item.index && item.file.filename() == _tm_snapshot_file(change_tracking, id).filename() &&
      is_valid_snapshot_id(id)) {
    return IndexedSnapshot(item.file, std::move(*item.index));
  }
  return load_indexed_snapshot(change_tracking, id, policy);
}

using RowPair = std::pair<const SnapshotRow*, const SnapshotRow*>;

// The line-change counts of each changed file, read and counted on two threads (this and
// a helper, each taking half the files): the work of a comparison after its indexes.
std::vector<FileChange> count_changes(const IndexedSnapshot& before, const IndexedSnapshot& after,
                                      const std::vector<RowPair>& changed) {
  std::vector<FileChange> details(changed.size());
  if (changed.empty()) return details;
  // Texts are opened before the helper starts, so both threads only read them. Each thread writes
  // its own slots of the presized details, so no lock is needed.
  before.open_texts();
  after.open_texts();
  const auto count_range = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      const auto& [old_row, new_row] = changed[i];
      details[i] = {new_row->path, core::diff::count_line_changes(before.content(*old_row), after.content(*new_row))};
    }
  };
  // Below 16 changed files everything runs here. With 10, half is 10 and no helper starts; with
  // 40, this thread counts 0..19 and the helper counts 20..39.
  constexpr std::size_t kWorthASecondThread = 16;
  const std::size_t half = changed.size() < kWorthASecondThread ? changed.size() : changed.size() / 2;
  std::exception_ptr helper_failure;
  std::thread helper;
  if (half < changed.size()) {
    helper = std::thread([&] {
      try {
        count_range(half, changed.size());
      } catch (...) {
        helper_failure = std::current_exception();
      }
    });
  }
  std::exception_ptr failure;
  try {
    count_range(0, half);
  } catch (...) {
    failure = std::current_exception();
  }
  // The helper is joined before any rethrow, since destroying a joinable std::thread terminates
  // the program; this thread's failure wins over the helper's.
  if (helper.joinable()) helper.join();
  if (!failure) failure = helper_failure;
  if (failure) std::rethrow_exception(failure);
  return details;
}

}  // namespace

LastTwo load_last_two(const fs::path& change_tracking, const IndexPolicy& policy) {
  std::vector<ListedSnapshot> listing = list_snapshot_files(change_tracking, 2, policy);
  // The listing is asked for two items; a folder with no listed snapshot or only one is refused.
  if (listing.size() < 2) throw http::Refusal(400, "Need at least two snapshots");
  LastTwo out;
  // listing[0] is taken as the newer snapshot, the "after" side.
  out.after_id = id_text(listing[0].summary["id"]);
  out.before_id = id_text(listing[1].summary["id"]);
  out.before = take_snapshot(change_tracking, listing[1], out.before_id, policy);
  out.after = take_snapshot(change_tracking, listing[0], out.after_id, policy);
  return out;
}

Comparison compare_snapshots(const SnapshotDoc& before, const SnapshotDoc& after) {
  Comparison out;
  const std::vector<std::string> before_paths = before.paths();
  const std::vector<std::string> after_paths = after.paths();
  // set_difference needs both path lists sorted; paths only in after become added, and paths only
  // in before become removed.
  std::set_difference(after_paths.begin(), after_paths.end(), before_paths.begin(), before_paths.end(),
                      std::back_inserter(out.added));
  std::set_difference(before_paths.begin(), before_paths.end(), after_paths.begin(), after_paths.end(),
                      std::back_inserter(out.removed));
  for (const std::string& path : after_paths) {
    // Modified keeps after's path order, and its details are counted one by one on this thread.
    if (before.has(path) && before.hash(path) != after.hash(path)) out.modified.push_back(path);
  }
  for (const std::string& path : out.modified) {
    out.details.push_back({path, core::diff::count_line_changes(before.content(path), after.content(path))});
  }
  return out;
}

Comparison compare_snapshots(const IndexedSnapshot& before, const IndexedSnapshot& after) {
  // Both row lists are sorted by path: one merge gives the three lists in order.
  Comparison out;
  std::vector<RowPair> changed;
  const std::vector<SnapshotRow>& old_rows = before.rows();
  const std::vector<SnapshotRow>& new_rows = after.rows();
  std::size_t i = 0, j = 0;
  while (i < old_rows.size() || j < new_rows.size()) {
    // Example: old a,b,d and new b,c,d give removed a and added c, while b and d are compared by
    // hash; once one side runs out, every remaining path of the other side goes to its own list.
    if (j == new_rows.size() || (i < old_rows.size() && old_rows[i].path < new_rows[j].path)) {
      out.removed.push_back(old_rows[i++].path);
    } else if (i == old_rows.size() || new_rows[j].path < old_rows[i].path) {
      out.added.push_back(new_rows[j++].path);
    } else {
      // Equal hashes count as unchanged without reading either text.
      if (old_rows[i].hash != new_rows[j].hash) {
        out.modified.push_back(new_rows[j].path);
        changed.emplace_back(&old_rows[i], &new_rows[j]);
      }
      ++i;
      ++j;
    }
  }
  out.details = count_changes(before, after, changed);
  return out;
}

Json comparison_json(const LastTwo& last_two, const Comparison& comparison) {
  Json body = Json::object();
  body["success"] = true;
  body["before"] = last_two.before_id;
  body["after"] = last_two.after_id;
  body["added"] = comparison.added;
  body["removed"] = comparison.removed;
  body["modified"] = comparison.modified;
  Json details = Json::array();
  for (const FileChange& change : comparison.details) {
    Json item = Json::object();
    item["path"] = change.path;
    item["added"] = change.counts.added;
    item["removed"] = change.counts.removed;
    item["hunks"] = change.counts.hunks;
    item["changes"] = change.counts.changes;
    details.push_back(std::move(item));
  }
  body["modified_details"] = std::move(details);
  return body;
}

}  // namespace orvex::timemachine
