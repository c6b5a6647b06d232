/*
 * Tests the SSH and Node.js checks. node_checks is driven by pointing PATH at a temporary bin
 * folder of shell scripts that print chosen output or exit with chosen codes. tool_version_check
 * and ssh_checks are fed chosen command results. messages flattens each check list into "+ " or "-
 * " lines, so one expectation compares a whole outcome.
 */
#include <sys/stat.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "health/health_test_tree.h"

// GCC 12 at -O3 takes the strings of this file's table initialisers for maybe-uninitialized
// when it inlines their destruction (-Wmaybe-uninitialized, a false positive of that
// release: every member is given).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace orvex::health {
namespace {

using fixtures::write_file;

// The prefix comes from passed alone and the label is dropped, so checks are compared only by
// outcome and message.
std::vector<std::string> messages(const std::vector<Check>& checks) {
  std::vector<std::string> out;
  for (const Check& check : checks) out.push_back((check.passed ? "+ " : "- ") + check.message);
  return out;
}

// PATH holds only a folder of small stand-in programs for the length of a test.
class FakeToolsTest : public ::testing::Test {
 protected:
  // PATH is saved before it is replaced and is restored in TearDown, so later tests see the real
  // search path; an unset PATH comes back as an empty one.
  void SetUp() override {
    if (const char* path = std::getenv("PATH")) saved_ = path;
    ::setenv("PATH", bin().c_str(), 1);
  }
  void TearDown() override { ::setenv("PATH", saved_.c_str(), 1); }
  fs::path bin() const { return temp_.path() / "bin"; }
  // Each script starts with a shell line and gets mode 0755, so the which lookup and run_command
  // can start it.
  void tool(const std::string& name, const std::string& script) {
    write_file(bin() / name, "#!/bin/sh\n" + script + "\n");
    ::chmod((bin() / name).c_str(), 0755);
  }

  orvex::testing::TempDir temp_;
  std::string saved_;
};

TEST_F(FakeToolsTest, NpmWithoutNodePassesOneOfTwo) {
  fs::create_directories(bin());
  // The padded output checks the trimming. With node absent only npm passes, and kAtLeastOne still
  // passes the category with 1 of 2.
  tool("npm", "echo '  10.2.4  '");
  const std::vector<Check> checks = node_checks();
  EXPECT_EQ(messages(checks), (std::vector<std::string>{"- Node.js not found", "+ npm 10.2.4 available"}));
  EXPECT_TRUE(summarize(categories()[kNodeEnvironment], checks).passed);
}

TEST_F(FakeToolsTest, VersionCommandsThatFail) {
  // node exits with 3, which counts as a non-zero exit rather than a failure to run. npm printing
  // "v" with exit 0 passes, since the output is not checked for a version form.
  tool("node", "echo broken >&2; exit 3");
  tool("npm", "echo v; exit 0");
  EXPECT_EQ(messages(node_checks()), (std::vector<std::string>{"- Node.js command failed", "+ npm v available"}));
}

TEST(ToolVersionCheck, EveryOutcome) {
  const ToolWords node{"Node.js", "node"};
  const ToolWords npm{"npm", "npm"};
  struct Case {
    ToolWords tool;
    bool found;
    core::CommandResult run;
    std::string expected;
  };
  // The failed results differ in output text. The exit-code failure maps to "command failed",
  // while the timeout and the execution error both map to "Cannot check".
  const Case cases[] = {
      {node, true, {true, "v20.11.1"}, "+ Node.js v20.11.1 available"},
      {node, true, {false, "Command failed (exit code 1): node --version\nOutput: "}, "- Node.js command failed"},
      {node, true, {false, "Command timed out after 30s: node --version"}, "- Cannot check Node.js version"},
      {node, false, {}, "- Node.js not found"},
      {npm, true, {false, "Command execution error: npm --version\nError: x"}, "- Cannot check npm version"},
      {npm, false, {}, "- npm not found"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(messages({tool_version_check(c.tool, c.found, c.run)}), std::vector<std::string>{c.expected});
  }
}

TEST(SshChecks, FolderKeysAndAgent) {
  orvex::testing::TempDir home;
  const core::CommandResult agent_up{true, "2048 SHA256:abc key (RSA)"};
  const core::CommandResult agent_empty{false, "Command failed (exit code 1): ssh-add -l\nOutput: The agent has no identities."};
  const core::CommandResult agent_missing{false, "Command execution error: ssh-add -l\nError: not found"};
  // An empty temporary home has no .ssh folder, so only two checks come back and the key check is
  // skipped.
  EXPECT_EQ(messages(ssh_checks(home.path(), agent_missing)),
            (std::vector<std::string>{"- SSH directory missing", "- Cannot check SSH agent status"}));
  fs::create_directories(home.path() / ".ssh");
  // A config file alone is not a key, so the folder check passes and the key check fails.
  write_file(home.path() / ".ssh" / "config");
  EXPECT_EQ(messages(ssh_checks(home.path(), agent_empty)),
            (std::vector<std::string>{"+ SSH directory exists", "- No SSH public keys found",
                                      "- SSH agent not running or no keys loaded"}));
  // Two .pub files and one private file give a count of 2; orvex_site itself is not counted.
  write_file(home.path() / ".ssh" / "id_ed25519.pub");
  write_file(home.path() / ".ssh" / "orvex_site.pub");
  write_file(home.path() / ".ssh" / "orvex_site");
  const std::vector<Check> checks = ssh_checks(home.path(), agent_up);
  EXPECT_EQ(messages(checks), (std::vector<std::string>{"+ SSH directory exists", "+ 2 SSH public keys found",
                                                        "+ SSH agent running with keys"}));
}

}  // namespace
}  // namespace orvex::health
