/*
 * Formats system-clock instants as local calendar text. A shared helper splits an instant into
 * whole seconds, broken down with localtime_r, and a non-negative microsecond remainder. The ISO
 * and file-stamp formatters render those parts with strftime. The *_from functions take an
 * explicit instant so fixed values can be checked, and the parameterless ones pass the current
 * clock reading.
 */
#include "core/times.h"

#include <cstdio>
#include <ctime>

namespace orvex::core {

namespace {

using Clock = std::chrono::system_clock;

struct LocalParts {
  std::tm tm{};
  long long microseconds = 0;
};

LocalParts local_parts(Clock::time_point when) {
  const auto since_epoch = std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch());
  // Integer division truncates toward zero, so one microsecond before the epoch gives micros -1
  // and seconds 0; the fix-up below turns that into second -1 with 999999 microseconds.
  long long micros = since_epoch.count() % 1000000;
  long long seconds = since_epoch.count() / 1000000;
  if (micros < 0) {  // times before 1970 round towards the earlier second
    micros += 1000000;
    seconds -= 1;
  }
  LocalParts parts;
  const std::time_t t = static_cast<std::time_t>(seconds);
  localtime_r(&t, &parts.tm);
  parts.microseconds = micros;
  return parts;
}

}  // namespace

std::string iso_from(Clock::time_point when) {
  const LocalParts parts = local_parts(when);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &parts.tm);
  std::string out = buffer;
  if (parts.microseconds != 0) {
    std::snprintf(buffer, sizeof buffer, ".%06lld", parts.microseconds);
    out += buffer;
  }
  return out;
}

std::string now_iso() { return iso_from(Clock::now()); }

std::string stamp_from(Clock::time_point when) {
  const LocalParts parts = local_parts(when);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y%m%d_%H%M%S", &parts.tm);
  // Only whole seconds appear: the microsecond part is dropped, never rounded.
  return buffer;
}

std::string stamp() { return stamp_from(Clock::now()); }

long long epoch_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch()).count();
}

}  // namespace orvex::core
