// System requirements and performance: the machine, the running process and its disk.
#include "core/text.h"
#include "health/process_lines.h"
#include "health/validator_checks.h"

namespace orvex::health {

// Tells a command that ran and exited nonzero apart from one that could not run or timed out,
// using the runner's output prefix. process_checks uses this to drop its checks quietly when ps
// exits nonzero.
bool exited_nonzero(const core::CommandResult& result) {
  return !result.success && core::starts_with(result.output, "Command failed (exit code ");
}

// Any platform other than these three fails the check, although its message only warns of possible
// issues.
Check platform_check(const std::string& system) {
  if (system == "Darwin" || system == "Linux") return {"Platform", true, system + " supported"};
  if (system == "Windows") return {"Platform", true, system + " supported (limited validation features)"};
  return {"Platform", false, system + " may have compatibility issues"};
}

std::vector<Check> system_requirement_checks() {
  std::vector<Check> checks;
  checks.push_back({"Runtime", true, runtime_name() + " available"});
  checks.push_back(platform_check(platform_name()));
  // Each tool adds one check found by a PATH lookup, so the list is always five long: runtime,
  // platform, git, ssh, ssh-keygen.
  for (const std::string tool : {"git", "ssh", "ssh-keygen"}) {
    const bool found = core::which(tool).has_value();
    checks.push_back({tool, found, tool + (found ? " available" : " not found")});
  }
  return checks;
}

// Memory is banded by peak resident MB: under 500 is excellent, under 1000 is good, anything else
// fails. For example, 500.0 is good and 1000.0 fails. The CPU time check always passes and sums
// user and system seconds.
std::vector<Check> resource_checks(const std::optional<ResourceUsage>& usage, const std::string& error) {
  if (!usage) return {{"Resource tracking", false, "Unable to track resources: " + error}};
  const double mb = usage->peak_rss_mb;
  const std::string memory = "Current process using " + fixed(mb, 1) + " MB";
  std::vector<Check> checks;
  if (mb < 500) checks.push_back({"Memory usage", true, memory + " (excellent)"});
  else if (mb < 1000) checks.push_back({"Memory usage", true, memory + " (good)"});
  else checks.push_back({"Memory usage", false, memory + " (high)"});
  checks.push_back({"CPU time", true, "Total CPU time: " + fixed(usage->cpu_user + usage->cpu_system, 2) + "s"});
  return checks;
}

namespace {

// Zero or one matching lines pass, with one taken to be the current process; two or more fail as
// possible orphans.
Check process_count_check(std::size_t n) {
  if (n == 0) return {"ORVEX processes", true, "No orphaned ORVEX processes"};
  if (n == 1) return {"ORVEX processes", true, "1 ORVEX process running (current)"};
  return {"ORVEX processes", false, std::to_string(n) + " ORVEX processes detected (possible orphans!)"};
}

Check memory_share_check(double percent) {
  const std::string share = "ORVEX using " + fixed(percent, 1) + "% RAM";
  if (percent < 5) return {"ORVEX memory", true, share + " (excellent)"};
  if (percent < 10) return {"ORVEX memory", true, share + " (good)"};
  return {"ORVEX memory", false, share + " (high - check for orphans)"};
}

}  // namespace

std::vector<Check> process_checks(const core::CommandResult& ps) {
  // This test must come first, since a nonzero exit is also unsuccessful and would otherwise be
  // reported as a failing check.
  if (exited_nonzero(ps)) return {};
  if (!ps.success) return {{"ORVEX processes", false, "Cannot check processes: " + ps.output}};
  const std::vector<std::string> lines = orvex_process_lines(ps.output);
  std::vector<Check> checks{process_count_check(lines.size())};
  const double share = mem_percent_sum(lines);
  // A zero sum adds no memory check, for example one process at 0.0% MEM. Otherwise, under 5 is
  // excellent, under 10 is good, and 6.0 + 4.0 = 10.0 fails.
  if (share > 0) checks.push_back(memory_share_check(share));
  return checks;
}

Check disk_check(const std::optional<DiskUsage>& usage, const std::string& error) {
  if (!usage) return {"Disk space", false, "Cannot check disk space: " + error};
  const double free_gb = usage->free / kGiB;
  const double total_gb = usage->total / kGiB;
  // A zero total gives 0% used instead of dividing by zero.
  const double used_pct = usage->total > 0 ? usage->used / usage->total * 100 : 0;
  // Bands use strict greater-than: exactly 10.0 GB free is only "getting low", and exactly 5.0
  // fails as critically low.
  if (free_gb > 10) {
    return {"Disk space", true,
            fixed(free_gb, 1) + " GB free of " + fixed(total_gb, 1) + " GB (" + fixed(used_pct, 1) + "% used)"};
  }
  if (free_gb > 5) return {"Disk space", true, fixed(free_gb, 1) + " GB free (getting low)"};
  return {"Disk space", false, "Only " + fixed(free_gb, 1) + " GB free (critically low!)"};
}

// Resource, process and disk checks are appended in that order. A failure in any of them becomes a
// failing check rather than an exception.
std::vector<Check> performance_checks(const fs::path& disk_root) {
  std::string error;
  const std::optional<ResourceUsage> usage = own_resource_usage(&error);
  std::vector<Check> checks = resource_checks(usage, error);
  for (Check& check : process_checks(core::run_command({"ps", "aux"}, std::nullopt, 5))) {
    checks.push_back(std::move(check));
  }
  std::string disk_error;
  const std::optional<DiskUsage> disk = disk_usage(disk_root, &disk_error);
  checks.push_back(disk_check(disk, disk_error));
  return checks;
}

}  // namespace orvex::health
