/*
 * Tests the performance figures: the rounding of the disk part, the process part with and without
 * usage, vm_stat parsing, and the full metrics of the test process itself. The Finder test only
 * checks the refusal off macOS, since on macOS it would open a real window.
 */
#include "health/performance.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "support/server_fixture.h"

namespace orvex::health {
namespace {

std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

TEST(Performance, DiskFiguresAreRounded) {
  // With two decimals, 33.3333 GiB becomes 33.33 and 60.0049 becomes 60.0; the used percentage
  // 33.3333 becomes 33.3 with one decimal.
  const DiskUsage usage{100 * kGiB, 33.3333 * kGiB, 60.0049 * kGiB};
  EXPECT_EQ(disk_figures(usage).dump(),
            R"({"total_gb":100.0,"used_gb":33.33,"free_gb":60.0,"used_percent":33.3})");
  EXPECT_EQ(disk_figures(DiskUsage{})["used_percent"], 0.0);
  EXPECT_EQ(rounded(2.675, 2), 2.67);  // the binary value lies below the half
  EXPECT_EQ(rounded(1.25, 1), 1.2);    // an exact half goes to the even digit
}

TEST(Performance, ProcessFiguresWithAndWithoutUsage) {
  EXPECT_EQ(process_figures(42, std::nullopt).dump(), R"({"pid":42})");
  const Json full = process_figures(7, ResourceUsage{12.5, 1.25, 0.5});
  EXPECT_EQ(full.dump(), R"({"pid":7,"memory_mb":12.5,"cpu_user":1.25,"cpu_system":0.5,"cpu_total":1.75})");
}

TEST(Performance, MemoryPagesFromVmStat) {
  const std::string output =
      "Mach Virtual Memory Statistics: (page size of 16384 bytes)\n"
      "Pages free:                               12345.\n"
      "Pages active:                            678901.\n"
      "Pages inactive:                          555.\n"
      "Pages wired down:                         4242.\n";
  // Only the three listed markers are kept, so "Pages inactive" is ignored even though it has a
  // colon and a number.
  EXPECT_EQ(memory_pages(output).dump(), R"({"pages_free":"12345","pages_active":"678901","pages_wired":"4242"})");
  EXPECT_EQ(memory_pages("nothing here").dump(), "{}");
}

TEST(Performance, MetricsOfThisProcess) {
  orvex::testing::TempDir temp;
  // The data root is never created, so the disk figures must come from its volume or from the
  // working-directory fallback.
  const Json metrics = collect_performance_metrics(temp.path() / "not-yet-created");
  EXPECT_EQ(keys_of(metrics),
            (std::vector<std::string>{"timestamp", "platform", "process", "orvex_processes", "disk", "memory"}));
  EXPECT_EQ(metrics["platform"], platform_name());
  EXPECT_EQ(metrics["process"]["pid"], static_cast<long>(::getpid()));
  // All five process keys are expected, so the test assumes the host can report the process's own
  // usage.
  EXPECT_EQ(keys_of(metrics["process"]),
            (std::vector<std::string>{"pid", "memory_mb", "cpu_user", "cpu_system", "cpu_total"}));
  EXPECT_DOUBLE_EQ(metrics["process"]["cpu_total"].get<double>(),
                   metrics["process"]["cpu_user"].get<double>() + metrics["process"]["cpu_system"].get<double>());
  EXPECT_TRUE(metrics["orvex_processes"].is_array());
  EXPECT_EQ(keys_of(metrics["disk"]), (std::vector<std::string>{"total_gb", "used_gb", "free_gb", "used_percent"}));
  EXPECT_GT(metrics["disk"]["total_gb"].get<double>(), 0);
  // Only Linux is checked, because vm_stat fills the memory part only on macOS.
  if (platform_name() == "Linux") {
    EXPECT_EQ(metrics["memory"], Json::object());
  }
}

TEST(Performance, OpenFinderOnlyOnMacos) {
  if (platform_name() == "Darwin") GTEST_SKIP() << "opens a real Finder window";
  EXPECT_EQ(open_in_file_browser("/tmp").dump(), R"({"success":false,"error":"Only supported on macOS"})");
}

}  // namespace
}  // namespace orvex::health
