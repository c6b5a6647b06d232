/*
 * Checks the formatters against fixed instants with the process time zone forced through TZ, then
 * checks the shape of live readings. The fixture saves any TZ value in SetUp, sets UTC and
 * restores or removes the variable in TearDown. tzset follows every setenv so that localtime_r
 * sees the new zone.
 */
#include "core/times.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "core/regex.h"

namespace orvex::core {
namespace {

using std::chrono::system_clock;

// Pins the local zone to UTC for the known-value checks and restores it afterwards.
class TimesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (saved_) setenv("TZ", saved_->c_str(), 1); else unsetenv("TZ");
    tzset();
  }
  // Builds an instant from whole seconds plus a microsecond offset.
  static system_clock::time_point at(long long seconds, long long micros) {
    return system_clock::time_point(std::chrono::seconds(seconds) + std::chrono::microseconds(micros));
  }
  std::optional<std::string> saved_;
};

TEST_F(TimesTest, IsoKeepsSixDigitsAndDropsAZeroFraction) {
  EXPECT_EQ(iso_from(at(1714572202, 123456)), "2024-05-01T14:03:22.123456");
  EXPECT_EQ(iso_from(at(1714572202, 42)), "2024-05-01T14:03:22.000042");
  EXPECT_EQ(iso_from(at(1714572202, 0)), "2024-05-01T14:03:22");
}

TEST_F(TimesTest, StampForFileNames) {
  // 999999 microseconds are truncated, so the stamp keeps second 22 rather than rolling over to
  // 23.
  EXPECT_EQ(stamp_from(at(1714572202, 999999)), "20240501_140322");
}

TEST_F(TimesTest, FollowsTheLocalZone) {
  // In POSIX TZ syntax the offset sign is inverted, so "-5:30" is ahead of UTC; 14:03:22 plus 5:30
  // gives 19:33:22.
  setenv("TZ", "IST-5:30", 1);  // UTC+05:30, no daylight saving
  tzset();
  EXPECT_EQ(iso_from(at(1714572202, 5)), "2024-05-01T19:33:22.000005");
}

TEST_F(TimesTest, CurrentValuesHaveTheRightShape) {
  const Regex iso(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{6})?)");
  EXPECT_TRUE(iso.full_match(now_iso())) << now_iso();
  EXPECT_TRUE(Regex(R"(\d{8}_\d{6})").full_match(stamp())) << stamp();
  // The reference is read first, so epoch_seconds can only be equal or later; five seconds allow
  // for a slow machine.
  const long long before = std::time(nullptr);
  const long long now = epoch_seconds();
  EXPECT_GE(now, before);
  EXPECT_LE(now, before + 5);
}

}  // namespace
}  // namespace orvex::core
