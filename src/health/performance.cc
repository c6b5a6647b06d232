/*
 * Gathers the live figures the performance endpoint returns, and runs the file-browser opener.
 * collect_performance_metrics first puts every key in with an empty value, then fills each part on
 * its own: process usage, ORVEX entries from ps on Linux and macOS, disk figures, and vm_stat page
 * counts on macOS. A failing ps or vm_stat leaves its part empty; only an unreadable disk throws.
 */
#include "health/performance.h"

#include <unistd.h>

#include <stdexcept>

#include "core/text.h"
#include "core/times.h"
#include "health/process_lines.h"

namespace orvex::health {

Json disk_figures(const DiskUsage& usage) {
  Json disk = Json::object();
  disk["total_gb"] = rounded(usage.total / kGiB, 2);
  disk["used_gb"] = rounded(usage.used / kGiB, 2);
  disk["free_gb"] = rounded(usage.free / kGiB, 2);
  // A zero total, as in a default DiskUsage, gives 0.0 instead of dividing by zero.
  disk["used_percent"] = usage.total > 0 ? rounded(usage.used / usage.total * 100, 1) : 0.0;
  return disk;
}

Json process_figures(long pid, const std::optional<ResourceUsage>& usage) {
  Json process = Json::object();
  process["pid"] = pid;
  if (usage) {
    process["memory_mb"] = usage->peak_rss_mb;
    process["cpu_user"] = usage->cpu_user;
    process["cpu_system"] = usage->cpu_system;
    process["cpu_total"] = usage->cpu_user + usage->cpu_system;
  }
  return process;
}

// Page counts stay strings, with trailing periods stripped, so "12345." becomes "12345". Lines
// without a colon add nothing, and a later line with the same marker overwrites an earlier one.
Json memory_pages(const std::string& vm_stat_output) {
  static const std::pair<const char*, const char*> kFields[] = {
      {"Pages free", "pages_free"}, {"Pages active", "pages_active"}, {"Pages wired down", "pages_wired"}};
  Json memory = Json::object();
  for (const std::string& line : core::split(vm_stat_output, '\n')) {
    const std::size_t colon = line.find(':');
    for (const auto& [marker, field] : kFields) {
      if (line.find(marker) == std::string::npos || colon == std::string::npos) continue;
      std::string value = core::trim(line.substr(colon + 1));
      while (!value.empty() && value.back() == '.') value.pop_back();
      memory[field] = value;
    }
  }
  return memory;
}

namespace {

bool process_listing_available(const std::string& platform) { return platform == "Linux" || platform == "Darwin"; }

Json disk_part(const fs::path& data_root) {
  std::string error;
  std::optional<DiskUsage> usage = disk_usage(data_root, &error);
  // Falls back to the working directory's volume; if that also fails, the second attempt's error
  // is what gets thrown.
  if (!usage) {
    std::error_code cwd_error;
    usage = disk_usage(fs::current_path(cwd_error), &error);
  }
  if (!usage) throw std::runtime_error(error);
  return disk_figures(*usage);
}

}  // namespace

Json collect_performance_metrics(const fs::path& data_root) {
  const std::string platform = platform_name();
  Json metrics = Json::object();
  metrics["timestamp"] = core::now_iso();
  metrics["platform"] = platform;
  metrics["process"] = process_figures(static_cast<long>(::getpid()), own_resource_usage(nullptr));
  // Each key is set before any measurement runs, so it is present even when its part cannot be
  // filled.
  metrics["orvex_processes"] = Json::array();
  metrics["disk"] = Json::object();
  metrics["memory"] = Json::object();
  if (process_listing_available(platform)) {
    const core::CommandResult ps = core::run_command({"ps", "aux"}, std::nullopt, 5);
    if (ps.success) metrics["orvex_processes"] = orvex_process_entries(ps.output);
  }
  // This can throw; the route handler turns that into a 500 reply.
  metrics["disk"] = disk_part(data_root);
  if (platform == "Darwin") {
    const core::CommandResult vm = core::run_command({"vm_stat"}, std::nullopt, 5);
    if (vm.success) metrics["memory"] = memory_pages(vm.output);
  }
  return metrics;
}

Json open_in_file_browser(const fs::path& data_root) {
  if (platform_name() != "Darwin") return {{"success", false}, {"error", "Only supported on macOS"}};
  // `open` hands the folder to Finder and returns at once; the runner's limit only guards
  // against a hung call.
  const core::CommandResult opened = core::run_command({"open", data_root.string()});
  // The runner's output becomes the error text the client sees.
  if (!opened.success) return {{"success", false}, {"error", opened.output}};
  return {{"success", true}, {"message", "Finder opened"}};
}

}  // namespace orvex::health
