#pragma once
// Local times as the workbench writes them.
#include <chrono>
#include <string>

namespace orvex::core {

// Local time without zone, ISO 8601 with six-digit microseconds
// ("2024-05-01T14:03:22.123456"); the fraction is left off when it is exactly zero.
std::string now_iso();
std::string iso_from(std::chrono::system_clock::time_point when);

// "YYYYMMDD_HHMMSS" in local time, for file names.
std::string stamp();
std::string stamp_from(std::chrono::system_clock::time_point when);

// Seconds since the epoch, as a whole number.
long long epoch_seconds();

}  // namespace orvex::core
