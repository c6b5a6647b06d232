#pragma once
// What the platform tells about the running program and the machine: its name, the
// process's own resource usage, the usage of a disk volume, and number formatting shared
// by the validator and the performance monitor.
#include <filesystem>
#include <optional>
#include <string>

namespace orvex::health {

namespace fs = std::filesystem;

// The operating system's own name: "Linux", "Darwin", ...
std::string platform_name();

// The C++ runtime the program was built against, with its major and minor version
// ("libstdc++ 12.2").
std::string runtime_name();

// The name of the workbench's server executable, which the architecture check and the
// process match look for.
inline constexpr const char* kMainProgram = "orvex";

// The folder of the running executable (the working directory when it cannot be read).
fs::path executable_dir();

// The user's home folder (HOME, else the password database).
fs::path home_dir();

struct ResourceUsage {
  double peak_rss_mb = 0;  // peak resident set size in MiB
  double cpu_user = 0;     // seconds
  double cpu_system = 0;   // seconds
};
// nullopt, with the reason in *error, when the platform cannot say.
std::optional<ResourceUsage> own_resource_usage(std::string* error);

struct DiskUsage {
  double total = 0;  // bytes
  double used = 0;   // bytes in use (blocks not free)
  double free = 0;   // bytes available to an unprivileged user
};
// Usage of the volume that holds `path`. A path not created yet is measured on the volume
// of its nearest existing ancestor, which is where it will live.
std::optional<DiskUsage> disk_usage(const fs::path& path, std::string* error);

inline constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

// `value` with exactly `decimals` decimals ("12.5" for 12.46 and 1).
std::string fixed(double value, int decimals);

// `value` rounded to `decimals` decimals, as a number.
double rounded(double value, int decimals);

}  // namespace orvex::health
