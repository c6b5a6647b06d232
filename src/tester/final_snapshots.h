#pragma once
// The last snapshots taken before the tester data is bundled: one of the system's files
// under the data root and one of every project.
#include "context/app_context.h"
#include "timemachine/project_snapshot.h"

namespace orvex::tester {

namespace fs = std::filesystem;

// The files of the final system snapshot, keyed relative to the data root: every file of a
// project-tracked extension that the system ignore patterns and the secret rules let
// through, outside `security/` and `.orvex/security/`, at most 1 MiB.
timemachine::CollectedFiles final_system_files(const fs::path& data_root);

// Both kinds of final snapshot, each printed; a failure is printed and the rest goes on.
void take_final_snapshots(const context::AppContext& context);

}  // namespace orvex::tester
