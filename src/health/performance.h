#pragma once
// The live performance figures of the running workbench, and opening the data root in the
// platform's file browser.
#include <filesystem>
#include <optional>
#include <string>

#include "core/json_io.h"
#include "core/run_command.h"
#include "health/system_probe.h"

namespace orvex::health {

using Json = core::Json;
namespace fs = std::filesystem;

// The `disk` part of the metrics: total_gb, used_gb, free_gb (GiB, 2 decimals) and
// used_percent (1 decimal).
Json disk_figures(const DiskUsage& usage);

// The `process` part: pid, and the usage figures when the platform gives them.
Json process_figures(long pid, const std::optional<ResourceUsage>& usage);

// `memory` from `vm_stat` output: pages_free, pages_active, pages_wired, as far as found.
Json memory_pages(const std::string& vm_stat_output);

// timestamp, platform, process, orvex_processes, disk, memory. Each measurement stands on
// its own; one the platform cannot give is left empty. Throws std::runtime_error when the
// disk of neither the data root nor the working directory can be read.
Json collect_performance_metrics(const fs::path& data_root);

// POST answer of the file-browser opener: on macOS runs `open <data_root>`.
Json open_in_file_browser(const fs::path& data_root);

}  // namespace orvex::health
