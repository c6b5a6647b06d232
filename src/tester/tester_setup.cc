/*
 * Builds the time machine operations that the tester hooks call, and wires the hooks into project
 * creation. The path lambda holds the context by reference while the others copy the data root, so
 * the context must outlive the operations.
 */
#include "tester/tester_setup.h"

#include "core/crypto.h"
#include "timemachine/project_snapshot.h"
#include "timemachine/snapshot_store.h"

namespace orvex::tester {

SnapshotOperations time_machine_operations(const context::AppContext& context) {
  SnapshotOperations ops;
  ops.tm_paths = [&context](const std::string& dev_project) {
    const timemachine::TmPaths paths = timemachine::_tm_paths(context, dev_project);
    return ProjectTmPaths{paths.project_dir, paths.source_dir, paths.change_tracking};
  };
  const fs::path data_root = context.data_root;
  ops.load_snapshot_ignore_patterns = [data_root] { return timemachine::_load_snapshot_ignore_patterns(data_root); };
  ops.should_ignore_path = [data_root](const fs::path& file, const fs::path& base,
                                       const std::vector<std::string>& patterns) {
    const timemachine::AdmissionRule rule =
        timemachine::project_admission_rule(data_root, base.filename().string());
    const std::string relative = file.lexically_relative(base).generic_string();
    // The secret test runs first and the patterns cannot override it; it uses the path relative to
    // the project folder, with forward slashes.
    return timemachine::is_secret_snapshot_path(rule, relative) || timemachine::_should_ignore_path(file, base, patterns);
  };
  ops.tm_snapshot_file = timemachine::_tm_snapshot_file;
  ops.md5_hex = core::md5_hex;
  return ops;
}

void install_beta_tester(context::AppContext& context) {
  std::shared_ptr<BetaTesterHooks> hooks = init_beta_tester(context.data_root);
  // The closure shares ownership of the hooks, keeping them alive, and builds fresh operations on
  // every project creation.
  context.on_project_created = [hooks, &context](const std::string& dev_project) {
    hooks->on_project_created(dev_project, time_machine_operations(context));
  };
}

}  // namespace orvex::tester
