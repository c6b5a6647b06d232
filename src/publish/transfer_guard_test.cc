#include "publish/transfer_guard.h"

#include <gtest/gtest.h>

#include <thread>

namespace orvex::publish {
namespace {

using std::chrono::milliseconds;

TEST(TransferGuard, StallsWhenNothingMovesAndMovingKeepsItAlive) {
  TransferGuard guard(milliseconds(60));
  EXPECT_EQ(guard.stop_reason(), "");
  for (int i = 0; i < 4; ++i) {
    std::this_thread::sleep_for(milliseconds(25));
    guard.moved();
  }
  EXPECT_NO_THROW(guard.check());  // 100 ms went by, never 60 without a byte
  std::this_thread::sleep_for(milliseconds(80));
  EXPECT_THROW(guard.check(), PublishStopped);
  EXPECT_EQ(guard.stop_reason().rfind("Publish stopped: no data moved to or from the server for 0 seconds", 0), 0u)
      << guard.stop_reason();
}

// The hooks run once, on stop; a late sign of life from a connection they cut does not
// revive the publish; a forgotten hook never runs.
TEST(TransferGuard, CancelRunsTheHooksOnceAndStaysStopped) {
  TransferGuard guard(std::chrono::seconds(60));
  int cut = 0, forgotten = 0;
  guard.on_stop([&cut] { ++cut; });
  guard.forget(guard.on_stop([&forgotten] { ++forgotten; }));
  guard.poll();
  EXPECT_EQ(cut, 0);
  guard.cancel();
  guard.poll();
  guard.poll();
  guard.moved();
  EXPECT_EQ(cut, 1);
  EXPECT_EQ(forgotten, 0);
  EXPECT_EQ(guard.stop_reason(), "Publish cancelled: the files sent so far stay on the server.");
}

TEST(TransferGuard, StallLimitSetting) {
  const std::vector<std::pair<const char*, int>> cases = {
      {nullptr, 60}, {"5", 5}, {" 12 ", 12}, {"0", 60}, {"-3", 60}, {"1.5", 60}, {"abc", 60}, {"", 60}};
  for (const auto& [value, expected] : cases) {
    if (value) {
      ::setenv("ORVEX_PUBLISH_STALL_SECONDS", value, 1);
    } else {
      ::unsetenv("ORVEX_PUBLISH_STALL_SECONDS");
    }
    EXPECT_EQ(stall_seconds_setting(), expected) << (value ? value : "unset");
  }
  ::unsetenv("ORVEX_PUBLISH_STALL_SECONDS");
}

}  // namespace
}  // namespace orvex::publish
