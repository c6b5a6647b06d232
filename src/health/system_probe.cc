/*
 * Asks the operating system directly for the platform name, the running executable's folder, the
 * home folder, the process's own CPU time and peak memory, and the space on a disk volume, and
 * turns each answer into plain values or paths. Functions that can fail take an optional error
 * string and return nullopt, which leaves the message for the caller to show. fixed and rounded
 * provide the shared decimal formatting, and rounded reads the formatted text back as a number.
 */
#include "health/system_probe.h"

#include <pwd.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orvex::health {

std::string platform_name() {
  utsname name{};
  if (::uname(&name) != 0) return "Unknown";
  return name.sysname;
}

std::string runtime_name() {
#if defined(_LIBCPP_VERSION)
  // The version macro is split by integer arithmetic: /10000 gives the major number and /100 % 100
  // the next two digits, so a value of 170006 yields "libc++ 17.0".
  return "libc++ " + std::to_string(_LIBCPP_VERSION / 10000) + "." + std::to_string(_LIBCPP_VERSION / 100 % 100);
#elif defined(__GNUC__)
  return "libstdc++ " + std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__);
#else
  // __cplusplus has the form yyyymm, so 201703 gives 2017 and 3, printed as "C++ runtime 2017.3".
  return "C++ runtime " + std::to_string(__cplusplus / 100) + "." + std::to_string(__cplusplus % 100);
#endif
}

fs::path executable_dir() {
  std::error_code error;
  // /proc/self/exe is a link to the running binary. Where it cannot be read, for example when
  // there is no /proc, error is set and the working directory is returned instead.
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::current_path(error) : self.parent_path();
}

fs::path home_dir() {
  // An empty HOME counts as unset, so the password entry for the real user id is tried next, and
  // the working directory is the last resort.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return fs::current_path();
}

std::optional<ResourceUsage> own_resource_usage(std::string* error) {
  rusage usage{};
  if (::getrusage(RUSAGE_SELF, &usage) != 0) {
    if (error) *error = std::strerror(errno);
    return std::nullopt;
  }
  // Joins whole seconds and microseconds: 2 s and 250000 µs give 2.25.
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  ResourceUsage result;
#if defined(__APPLE__)
  result.peak_rss_mb = static_cast<double>(usage.ru_maxrss) / (1024.0 * 1024.0);  // bytes
#else
  // For example, a ru_maxrss of 204800 KiB divided by 1024 gives 200 MiB.
  result.peak_rss_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes
#endif
  result.cpu_user = seconds(usage.ru_utime);
  result.cpu_system = seconds(usage.ru_stime);
  return result;
}

namespace {

// Climbs from the absolute path through its parents until one exists, stopping at the root, which
// has no relative part. For example, /data/new/projects with only /data present yields /data, so
// statvfs gets a real folder.
fs::path nearest_existing(fs::path path) {
  std::error_code error;
  path = fs::absolute(path, error);
  while (!fs::exists(path, error) && path.has_relative_path()) path = path.parent_path();
  return path;
}

}  // namespace

std::optional<DiskUsage> disk_usage(const fs::path& path, std::string* error) {
  const fs::path target = nearest_existing(path);
  struct statvfs info{};
  if (::statvfs(target.c_str(), &info) != 0) {
    if (error) *error = "[Errno " + std::to_string(errno) + "] " + std::strerror(errno) + ": '" + target.string() + "'";
    return std::nullopt;
  }
  // f_frsize is the unit the block counts use. used counts every block that is not free, while
  // free uses f_bavail, which leaves out blocks reserved for the privileged user, so used plus
  // free can fall short of total.
  const double unit = static_cast<double>(info.f_frsize);
  DiskUsage usage;
  usage.total = static_cast<double>(info.f_blocks) * unit;
  usage.used = static_cast<double>(info.f_blocks - info.f_bfree) * unit;
  usage.free = static_cast<double>(info.f_bavail) * unit;
  return usage;
}

std::string fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

// Through the decimal text, so that the result is the number nearest to the exactly
// rounded value (2.675 stays 2.67, as its binary value lies below the half).
double rounded(double value, int decimals) { return std::strtod(fixed(value, decimals).c_str(), nullptr); }

}  // namespace orvex::health
