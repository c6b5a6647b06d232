#pragma once
// The system time machine's view of the installation: which of the data root's files a
// system snapshot holds, and where system snapshots live.
#include <filesystem>
#include <string>
#include <vector>

#include "context/app_context.h"
#include "timemachine/project_snapshot.h"

namespace orvex::timemachine {

namespace fs = std::filesystem;

struct SystemPaths {
  fs::path data_root;
  fs::path change_tracking;  // DATA_ROOT/change_tracking/system
};

// Creates the system change-tracking directory (with its parents). Throws when it cannot.
SystemPaths _tm_system_paths(const context::AppContext& context);

// Files taken whole from the data root itself, in this order.
const std::vector<std::string>& system_root_files();
// Folders of the data root walked for system files, in this order.
const std::vector<std::string>& system_tracked_dirs();
const std::vector<std::string>& system_extensions();

// The ignore patterns followed by the system's own.
std::vector<std::string> system_ignore_patterns(const fs::path& data_root);

// The rule of system snapshots: system extensions and patterns; the secret rules judge
// paths relative to the data root.
AdmissionRule system_admission_rule(const fs::path& data_root);

// The system file set, keyed relative to the data root; prints
// "System snapshot: tracking {n} files ({m} ignored)".
CollectedFiles _tm_get_system_files(const fs::path& data_root);

// Writes a system snapshot ("type": "system"). Throws when it cannot be written.
SnapshotResult take_system_snapshot(const context::AppContext& context, const std::string& label);

}  // namespace orvex::timemachine
