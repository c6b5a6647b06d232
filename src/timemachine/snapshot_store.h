#pragma once
// The snapshot store of a change-tracking directory: where snapshots and milestones lie,
// which files a snapshot leaves out, the listing, and loading one snapshot. Project and
// system time machines and the tester programme all go through these operations.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "context/app_context.h"
#include "core/json_io.h"
#include "timemachine/snapshot_doc.h"
#include "timemachine/snapshot_index.h"

namespace orvex::timemachine {

using Json = core::Json;
namespace fs = std::filesystem;

struct TmPaths {
  fs::path project_dir;      // DATA/<dev_project>
  fs::path source_dir;       // DATA/<dev_project>/source
  fs::path change_tracking;  // DATA/<dev_project>/change_tracking
};

// The project's time-machine paths; creates the change-tracking directory when the project
// directory exists (and never creates anything for an unknown project).
TmPaths _tm_paths(const context::AppContext& context, const std::string& dev_project);

// Patterns from DATA_ROOT/.snapshotignore (trimmed lines, blank and '#' lines skipped), or
// the default list when the file is missing, unreadable or yields no pattern.
std::vector<std::string> _load_snapshot_ignore_patterns(const fs::path& data_root);
const std::vector<std::string>& default_ignore_patterns();

// Whether `file` (below `base`) is to be left out under `patterns`.
bool _should_ignore_path(const fs::path& file, const fs::path& base, const std::vector<std::string>& patterns);
// The same test on a path already relative to the base, '/' between components.
bool should_ignore_relative(const std::string& relative, const std::vector<std::string>& patterns);

fs::path _tm_snapshot_file(const fs::path& change_tracking, const std::string& snapshot_id);
fs::path _tm_milestones_file(const fs::path& change_tracking);

// Whether a file name of a change-tracking directory can be a snapshot: "<id>.json" where
// the id is not empty, holds no '/', '\' or NUL, and is not a temporary (leading '.'), the
// milestone list or a report. Listings and every identifier from a request go by this.
bool is_snapshot_file_name(const std::string& name);
bool is_valid_snapshot_id(const std::string& snapshot_id);
// Whether the snapshot file of a usable identifier exists as a regular file (not a link):
// an identifier from a request names a snapshot of this store and nothing else.
bool snapshot_exists(const fs::path& change_tracking, const std::string& snapshot_id);

// The milestone records; an empty array when the file is missing, unreadable, not JSON or
// not an array.
Json _tm_load_milestones(const fs::path& change_tracking);
// Writes the records (never creating the directory); a failure is silently ignored.
void _tm_save_milestones(const fs::path& change_tracking, const Json& records);
std::set<std::string> _tm_milestone_ids(const fs::path& change_tracking);

// Summaries {id, timestamp, files_count} of the snapshot files, newest first. A snapshot
// whose index matches its file is listed from the index's head; the others are parsed in
// full (files that do not parse are left out) and, when the policy writes, indexed.
Json _tm_list_snapshots(const fs::path& change_tracking, const IndexPolicy& policy = {true, false});

// One entry of the listing with the file it came from; `index` holds the whole index of a
// file parsed in full when it ranks among the first `keep_newest` entries asked of
// list_snapshot_files (so a comparison of the newest two does not read them twice).
struct ListedSnapshot {
  Json summary;
  std::string sort_key;    // the timestamp when it is text, else ""
  std::size_t order = 0;   // place of the file in ascending file-name order
  fs::path file;
  std::optional<SnapshotIndex> index;
};
std::vector<ListedSnapshot> list_snapshot_files(const fs::path& change_tracking, std::size_t keep_newest = 0,
                                                const IndexPolicy& policy = {true, false});

// The parsed snapshot. Throws http::HttpError 404 "Snapshot not found" when its file does
// not exist and 500 when it cannot be read or parsed.
Json _tm_load(const fs::path& change_tracking, const std::string& snapshot_id);
// The same snapshot in the fast form used for comparisons, with the same errors.
SnapshotDoc load_snapshot_doc(const fs::path& change_tracking, const std::string& snapshot_id);

}  // namespace orvex::timemachine
