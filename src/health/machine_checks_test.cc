/*
 * Tests the machine checks by turning each check into a "+ " or "- " message line, so one
 * comparison covers both the pass flag and the wording. Process checks get synthetic ps output
 * built from a header and a fixed ORVEX command line, with memory shares on each side of the 5%
 * and 10% bands. Resource and disk checks get figures straddling their thresholds. A few tests
 * also call the real ps, the process's own usage and a real volume to show they work on the host.
 */
#include <gtest/gtest.h>

#include "health/validator_checks.h"

namespace orvex::health {
namespace {

std::vector<std::string> messages(const std::vector<Check>& checks) {
  std::vector<std::string> out;
  for (const Check& check : checks) out.push_back((check.passed ? "+ " : "- ") + check.message);
  return out;
}

// Builds eleven fields with /usr/bin/orvex as the command, so the line counts as an ORVEX process
// by its program name; mem fills the %MEM column.
std::string orvex_line(const std::string& mem) {
  return "alice 100 0.0 " + mem + " 1 2 ? S 10:00 0:01 /usr/bin/orvex";
}

TEST(ProcessChecks, CountAndMemoryShareOfOrvexLines) {
  const std::string header = "USER PID %CPU %MEM VSZ RSS TTY STAT START TIME COMMAND\n";
  struct Case {
    std::string output;
    std::vector<std::string> expected;
  };
  // 4.94 prints as 4.9 and is excellent. Exactly 5.0 falls into good because the band test is
  // strict less-than. Two lines summing to 10.0 fail both checks. The last case's two-field lines
  // are counted but have no %MEM column, so no share check is added.
  const Case cases[] = {
      {header + "alice 1 0.0 0.0 1 2 ? S 10:00 0:00 bash", {"+ No orphaned ORVEX processes"}},
      {header + orvex_line("0.0"), {"+ 1 ORVEX process running (current)"}},  // share 0: no second check
      {header + orvex_line("4.94"), {"+ 1 ORVEX process running (current)", "+ ORVEX using 4.9% RAM (excellent)"}},
      {header + orvex_line("5.0"), {"+ 1 ORVEX process running (current)", "+ ORVEX using 5.0% RAM (good)"}},
      {header + orvex_line("6.0") + "\n" + orvex_line("4.0"),
       {"- 2 ORVEX processes detected (possible orphans!)", "- ORVEX using 10.0% RAM (high - check for orphans)"}},
      {header + "x ORVEX\ny ORVEX", {"- 2 ORVEX processes detected (possible orphans!)"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(messages(process_checks({true, c.output})), c.expected) << c.output;
  }
}

TEST(ProcessChecks, NonZeroExitAddsNothingAndAFailureToRunFails) {
  // The exit-code prefix marks a ps that ran but failed, which yields no checks at all. A timeout
  // message instead becomes one failing check carrying the runner's text.
  EXPECT_TRUE(process_checks({false, "Command failed (exit code 1): ps aux\nOutput: "}).empty());
  EXPECT_EQ(messages(process_checks({false, "Command timed out after 5s: ps aux"})),
            std::vector<std::string>{"- Cannot check processes: Command timed out after 5s: ps aux"});
}

TEST(ProcessChecks, RealPsRunsAndIsCounted) {
  const std::vector<Check> checks = process_checks(core::run_command({"ps", "aux"}, std::nullopt, 5));
  ASSERT_FALSE(checks.empty());
  // This test binary is not the server; whatever else runs, the check speaks of processes.
  EXPECT_NE(checks[0].message.find("ORVEX process"), std::string::npos) << checks[0].message;
}

TEST(ResourceChecks, MemoryBandsAndCpuTime) {
  struct Case {
    double mb;
    std::string memory;
  };
  const Case cases[] = {
      {12.34, "+ Current process using 12.3 MB (excellent)"},
      {499.9, "+ Current process using 499.9 MB (excellent)"},
      {500.0, "+ Current process using 500.0 MB (good)"},
      {999.0, "+ Current process using 999.0 MB (good)"},
      {1000.0, "- Current process using 1000.0 MB (high)"},
  };
  for (const Case& c : cases) {
    // CPU time is 1.234 + 0.5 = 1.734, printed with two decimals as 1.73.
    const auto got = messages(resource_checks(ResourceUsage{c.mb, 1.234, 0.5}, ""));
    EXPECT_EQ(got, (std::vector<std::string>{c.memory, "+ Total CPU time: 1.73s"}));
  }
  EXPECT_EQ(messages(resource_checks(std::nullopt, "not permitted")),
            std::vector<std::string>{"- Unable to track resources: not permitted"});
  const auto own = own_resource_usage(nullptr);
  ASSERT_TRUE(own.has_value());
  EXPECT_GT(own->peak_rss_mb, 1.0);  // a running process has at least a megabyte resident
  EXPECT_LT(own->peak_rss_mb, 1.0e5);
}

TEST(DiskCheck, BandsByFreeSpace) {
  struct Case {
    double free_gb, total_gb, used_gb;
    std::string expected;
  };
  // 10.05 prints as 10.1 and gets the full message because it is above 10. 5.01 still passes as
  // low though it prints 5.0. A zero total shows that the percentage guard keeps the disk check
  // from dividing by zero.
  const Case cases[] = {
      {10.05, 100, 80, "+ 10.1 GB free of 100.0 GB (80.0% used)"},
      {10.0, 100, 90, "+ 10.0 GB free (getting low)"},
      {5.01, 50, 44, "+ 5.0 GB free (getting low)"},
      {5.0, 50, 45, "- Only 5.0 GB free (critically low!)"},
      {0.0, 0, 0, "- Only 0.0 GB free (critically low!)"},
  };
  for (const Case& c : cases) {
    const DiskUsage usage{c.total_gb * kGiB, c.used_gb * kGiB, c.free_gb * kGiB};
    EXPECT_EQ(messages({disk_check(usage, "")}), std::vector<std::string>{c.expected});
  }
  EXPECT_EQ(messages({disk_check(std::nullopt, "boom")}),
            std::vector<std::string>{"- Cannot check disk space: boom"});
}

TEST(DiskCheck, MeasuresTheVolumeOfAPathNotCreatedYet) {
  std::string error;
  // Expects disk_usage to succeed for directories that do not exist yet, measuring the volume they
  // would live on.
  const auto usage = disk_usage("/tmp/orvex-surely-missing/a/b", &error);
  ASSERT_TRUE(usage.has_value()) << error;
  EXPECT_GT(usage->total, 0);
  EXPECT_LE(usage->free, usage->total);
}

TEST(SystemRequirements, PlatformAndRuntime) {
  EXPECT_EQ(messages({platform_check("Linux")}), std::vector<std::string>{"+ Linux supported"});
  EXPECT_EQ(messages({platform_check("Darwin")}), std::vector<std::string>{"+ Darwin supported"});
  EXPECT_EQ(messages({platform_check("Windows")}),
            std::vector<std::string>{"+ Windows supported (limited validation features)"});
  EXPECT_EQ(messages({platform_check("FreeBSD")}),
            std::vector<std::string>{"- FreeBSD may have compatibility issues"});
  const std::vector<Check> checks = system_requirement_checks();
  // Asserting plain "supported" for checks[1] assumes the host is Linux or macOS, since Windows
  // gets a longer message.
  ASSERT_EQ(checks.size(), 5u);
  EXPECT_EQ(checks[0].message, runtime_name() + " available");
  EXPECT_TRUE(checks[0].passed);
  EXPECT_EQ(checks[1].message, platform_name() + " supported");
  EXPECT_EQ(checks[2].message, core::which("git") ? "git available" : "git not found");
  EXPECT_EQ(checks[4].message, core::which("ssh-keygen") ? "ssh-keygen available" : "ssh-keygen not found");
}

}  // namespace
}  // namespace orvex::health
