// SSH set-up and the Node.js tools: outside programs the workbench calls for projects.
#include "core/text.h"
#include "health/validator_checks.h"

namespace orvex::health {

namespace {

// Counts entries whose names end in .pub, so id_ed25519.pub counts and a private id_ed25519 does
// not. An unreadable folder sets error, leaves the loop empty and gives 0.
int count_public_keys(const fs::path& ssh_dir) {
  int count = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(ssh_dir, error)) {
    if (core::ends_with(entry.path().filename().string(), ".pub")) ++count;
  }
  return count;
}

// Three outcomes: success, a run that exited non-zero (agent down or holding no keys), and a run
// that gave no exit status, such as not found or timed out.
Check agent_check(const core::CommandResult& agent) {
  if (agent.success) return {"SSH agent", true, "SSH agent running with keys"};
  if (exited_nonzero(agent)) return {"SSH agent", false, "SSH agent not running or no keys loaded"};
  return {"SSH agent", false, "Cannot check SSH agent status"};
}

}  // namespace

// The key check is added only when the folder exists, so the list holds three checks or two, and
// the agent check always comes last.
std::vector<Check> ssh_checks(const fs::path& home, const core::CommandResult& agent) {
  std::vector<Check> checks;
  const fs::path ssh_dir = home / ".ssh";
  std::error_code error;
  if (fs::is_directory(ssh_dir, error)) {
    checks.push_back({"SSH directory", true, "SSH directory exists"});
    const int keys = count_public_keys(ssh_dir);
    if (keys > 0) checks.push_back({"SSH keys", true, std::to_string(keys) + " SSH public keys found"});
    else checks.push_back({"SSH keys", false, "No SSH public keys found"});
  } else {
    checks.push_back({"SSH directory", false, "SSH directory missing"});
  }
  checks.push_back(agent_check(agent));
  return checks;
}

// Cases are tried in order: not found, succeeded, exited non-zero, otherwise could not run. The
// version text is trimmed, so "  10.2.4  " prints as 10.2.4.
Check tool_version_check(const ToolWords& tool, bool found, const core::CommandResult& version) {
  if (!found) return {tool.title, false, tool.title + " not found"};
  if (version.success) return {tool.title, true, tool.title + " " + core::trim(version.output) + " available"};
  if (exited_nonzero(version)) return {tool.title, false, tool.title + " command failed"};
  return {tool.title, false, "Cannot check " + tool.title + " version"};
}

std::vector<Check> node_checks() {
  std::vector<Check> checks;
  // --version runs only for a tool found on the search path; a missing tool gets an empty
  // CommandResult that tool_version_check does not read.
  for (const ToolWords& tool : {ToolWords{"Node.js", "node"}, ToolWords{"npm", "npm"}}) {
    const bool found = core::which(tool.command).has_value();
    const core::CommandResult version =
        found ? core::run_command({tool.command, "--version"}) : core::CommandResult{};
    checks.push_back(tool_version_check(tool, found, version));
  }
  return checks;
}

}  // namespace orvex::health
