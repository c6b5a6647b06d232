#pragma once
// The checks of each readiness category. Those that look at the machine gather what they
// need and hand it to small pure functions, which the tests drive with chosen inputs.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/run_command.h"
#include "health/system_probe.h"
#include "health/validation_result.h"

namespace orvex::health {

namespace fs = std::filesystem;

// Where the validator looks. The workbench keeps read-only resources (templates, static
// files, starters, build script) under the code root and the user's projects under the
// data root; only in a self-contained installation are they one folder. So each item is
// looked for where the workbench itself reads it:
//   data                       data root / data (also the disk-space volume: projects grow there)
//   templates, static, build-and-deploy.js, orvex_react_project_source   code root
//   the main program           the executable `orvex`, see `program_dirs`
struct ValidatorPaths {
  fs::path code_root;
  fs::path data_root;
  fs::path data_dir;       // data root / data
  fs::path templates_dir;  // code root / templates
  // Folders searched for the main program, in order. The program's main file is
  // src/app/main.cc only in the source tree; what a correct installation has at run time is
  // the server executable `orvex`. It sits in the code root of a portable copy, and beside
  // the running executable (the server itself, or `orvex-validate` next to it) in a
  // development build (build/) and an installed one (bin/, while the code root is
  // share/orvex). So the check looks for `orvex` in the code root, then in the running
  // executable's folder.
  std::vector<fs::path> program_dirs;
};
ValidatorPaths validator_paths(const fs::path& code_root, const fs::path& data_root);

// Whether a run ended with a non-zero exit, as opposed to not running at all (not found,
// timed out, unreadable output).
bool exited_nonzero(const core::CommandResult& result);

// System requirements.
std::vector<Check> system_requirement_checks();
Check platform_check(const std::string& system);

// System performance.
std::vector<Check> performance_checks(const fs::path& disk_root);
std::vector<Check> resource_checks(const std::optional<ResourceUsage>& usage, const std::string& error);
std::vector<Check> process_checks(const core::CommandResult& ps);
Check disk_check(const std::optional<DiskUsage>& usage, const std::string& error);

// Architecture, templates, project structure.
std::vector<Check> architecture_checks(const ValidatorPaths& paths);
// nullopt when the templates folder does not exist.
std::optional<std::vector<Check>> template_checks(const fs::path& templates_dir);
std::vector<Check> structure_checks(const ValidatorPaths& paths);

// SSH and Node.js.
std::vector<Check> ssh_checks(const fs::path& home, const core::CommandResult& agent);
std::vector<Check> node_checks();

// One tool's version check: `found` on the search path, and the result of `{tool} --version`.
struct ToolWords {
  std::string title;    // "Node.js" or "npm"
  std::string command;  // "node" or "npm"
};
Check tool_version_check(const ToolWords& tool, bool found, const core::CommandResult& version);

}  // namespace orvex::health
