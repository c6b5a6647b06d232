#pragma once
// Taking a snapshot of a project's tracked source files, and the admission rule every walk
// that copies file texts out of a tree follows (project and system snapshots, and any other
// subsystem that bundles files, such as a tester's diagnostic bundle).
#include <optional>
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
  int ignored = 0;  // tracked by extension but left out by an ignore pattern or the secret rules
};

// Which walked files may be taken. The secret rules (keys, tokens and security folders,
// blotters, edit configurations: projects/secret_paths.h) always apply; the ignore patterns
// of .snapshotignore only add to them.
struct AdmissionRule {
  std::vector<std::string> extensions;
  std::vector<std::string> patterns;
  // Put before a walked file's `relative` to give the path the secret rules judge, as the
  // /files mount would see it: "<dev_project>/" for a project, "" for the system's files.
  std::string secret_prefix;
};

// The rule of a project's snapshots: project extensions, the data root's ignore patterns.
AdmissionRule project_admission_rule(const fs::path& data_root, const std::string& dev_project);

// Whether a file hidden by the secret rules; `relative` is relative to the snapshot's base.
bool is_secret_snapshot_path(const AdmissionRule& rule, const std::string& relative);

// Whether a walked file goes into a snapshot: of a tracked extension, neither hidden by the
// secret rules nor left out by a pattern (both counted in `out.ignored`), and not larger
// than 1 MiB (printed). Links out of the walked tree never reach here (walk_files).
bool admit_walked_file(CollectedFiles& out, const WalkedFile& file, const AdmissionRule& rule);

// The tracked files below `paths.source_dir`, keyed relative to the project directory.
// Larger files than 1 MiB are left out with a console line; unreadable ones silently.
CollectedFiles collect_project_files(const TmPaths& paths, const AdmissionRule& rule);

struct SnapshotResult {
  std::string id;
  std::size_t files_tracked = 0;
  int files_ignored = 0;
};

// Why `label` cannot start a snapshot file's name, or nullopt when it can: it must be valid
// UTF-8 without '/', '\' or NUL, must not begin with '.' (hidden, never listed) or with
// "REPORT_" (a report's name), and must leave the file name within the system's limit.
std::optional<std::string> label_problem(const std::string& label);
bool is_valid_label(const std::string& label);
inline constexpr std::size_t kMaxLabelBytes = 200;

// Writes a snapshot of the project into its change-tracking directory, under an identifier
// no other snapshot has. The project directory must exist and the label be valid; throws
// when the file cannot be written.
SnapshotResult take_project_snapshot(const context::AppContext& context, const std::string& dev_project,
                                     const std::string& label);

}  // namespace orvex::timemachine
