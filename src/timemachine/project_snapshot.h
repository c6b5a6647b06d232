#pragma once
// Taking a snapshot of a project's tracked source files.
#include <string>
#include <vector>

#include "context/app_context.h"
#include "timemachine/snapshot_format.h"
#include "timemachine/snapshot_store.h"
#include "timemachine/tree_walk.h"

namespace orvex::timemachine {

// Extensions of the files a project snapshot tracks.
const std::vector<std::string>& project_extensions();

struct CollectedFiles {
  std::vector<TrackedFile> files;
  int ignored = 0;  // tracked by extension but left out by an ignore pattern
};

// Whether a walked file goes into a snapshot: of a tracked extension, not left out by a
// pattern (counted in `out.ignored`) and not larger than 1 MiB (printed).
bool admit_walked_file(CollectedFiles& out, const WalkedFile& file, const std::vector<std::string>& extensions,
                       const std::vector<std::string>& patterns);

// The tracked files below `paths.source_dir`, keyed relative to the project directory.
// Larger files than 1 MiB are left out with a console line; unreadable ones silently.
CollectedFiles collect_project_files(const TmPaths& paths, const std::vector<std::string>& patterns);

struct SnapshotResult {
  std::string id;
  std::size_t files_tracked = 0;
  int files_ignored = 0;
};

// A label that can be part of a file name and of the JSON file: no '/', '\' or NUL, and
// valid UTF-8.
bool is_valid_label(const std::string& label);

// Writes a snapshot of the project into its change-tracking directory. The project
// directory must exist and the label be valid; throws when the file cannot be written.
SnapshotResult take_project_snapshot(const context::AppContext& context, const std::string& dev_project,
                                     const std::string& label);

}  // namespace orvex::timemachine
