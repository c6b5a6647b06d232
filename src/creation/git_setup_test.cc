/*
 * Exercises configure_git against real git commands run in each project's source folder, using the
 * SetupTest fixture's context, make_project, messages and status_of helpers. Each test builds a
 * project record and calls configure_git. It then checks three things: the repository state as
 * reported by git itself, the fields written into context.projects, and the ordered log lines with
 * their statuses. The last test checks ssh_command_value on its own, without the fixture.
 */
#include "creation/git_setup.h"

#include <gtest/gtest.h>

#include "core/run_command.h"
#include "core/text.h"
#include "creation/ssh_git_test_support.h"

namespace orvex::creation {
namespace {

namespace fs = std::filesystem;
using core::Json;
using test::ScopedEnv;

class GitSetupTest : public test::SetupTest {
 protected:
  // Every project's checkout lives at data/<dev>/source; both the git helper and the assertions
  // resolve paths through this one function.
  fs::path source(const std::string& dev) const { return context.data / dev / "source"; }

  // Runs git with the given arguments in the project's source folder; args is taken by value so
  // the command name can be put in front without touching the caller's list.
  core::CommandResult git(const std::string& dev, std::vector<std::string> args) {
    args.insert(args.begin(), "git");
    return core::run_command(args, source(dev));
  }
};

TEST_F(GitSetupTest, MakesAFreshRepositoryWithTheProjectRemote) {
  const auto config = make_project("site");
  // A repository left over from a starter must not survive with its remotes.
  ASSERT_TRUE(git("site", {"init"}).success);
  ASSERT_TRUE(git("site", {"remote", "add", "stale", "git@old.example.com:x/y.git"}).success);

  ASSERT_TRUE(configure_git(context, config));
  // rev-parse run from source must name source itself as the top level, so the repository is not
  // some enclosing one; canonical resolves symlinks in the temporary path so the two strings
  // compare equal.
  EXPECT_EQ(git("site", {"rev-parse", "--show-toplevel"}).output, fs::canonical(source("site")).string());
  // Only origin is listed, so the stale remote added above is gone rather than merely joined by
  // origin.
  EXPECT_EQ(git("site", {"remote"}).output, "origin");
  EXPECT_EQ(git("site", {"remote", "get-url", "origin"}).output, "git@gitlab.example.com:ann/site.git");
  // Without a generated ssh_status and an ssh_config file, no core.sshCommand is set, so the
  // lookup fails.
  EXPECT_FALSE(git("site", {"config", "--get", "core.sshCommand"}).success);
  EXPECT_EQ(context.projects["site"]["git_status"], "configured");
  EXPECT_FALSE(context.projects["site"].contains("git_instructions"));
  // The log is exactly these three lines in this order; a successful run adds no warning line.
  EXPECT_EQ(messages("site"),
            (std::vector<std::string>{" Checking Git configuration", " Configuring Git repository",
                                      " Git repository configured successfully"}));
}

TEST_F(GitSetupTest, UsesTheProjectSshConfigOnceKeysExist) {
  const auto config = make_project("site");
  const fs::path ssh_config = context.data / "site/config/ssh_config";
  // Both conditions are arranged before configuring: the ssh_config file exists on disk and the
  // record says the keys were generated.
  core::write_text_file(ssh_config, "# keys\n");
  context.projects["site"]["ssh_status"] = "generated";

  ASSERT_TRUE(configure_git(context, config));
  // The stored command names the absolute ssh_config path; this path has no spaces or quotes, so
  // it stays unquoted.
  EXPECT_EQ(git("site", {"config", "--get", "core.sshCommand"}).output, "ssh -F " + ssh_config.string());
  EXPECT_EQ(status_of("site", " Git configured with SSH keys"), "info");
}

TEST_F(GitSetupTest, RemoteFailureIsAWarningAndInitFailureAnError) {
  // An empty git_remote makes the remote add step fail while git init still succeeds, so the run
  // counts as configured.
  const auto config = make_project("site", Json{{"git_remote", ""}});
  ASSERT_TRUE(configure_git(context, config));
  EXPECT_EQ(context.projects["site"]["git_status"], "configured");
  const auto log = messages("site");
  ASSERT_EQ(log.size(), 4u);
  EXPECT_TRUE(
      core::starts_with(log[2], " Git remote add failed (GitLab repo may not exist yet): Command failed"))
      << log[2];
  EXPECT_EQ(status_of("site", log[2]), "warning");

  const auto broken = make_project("broken");
  // Removing the source folder leaves git init no place to run, which is logged as an error,
  // returns false and writes no git_status.
  fs::remove_all(source("broken"));
  EXPECT_FALSE(configure_git(context, broken));
  const auto broken_log = messages("broken");
  ASSERT_EQ(broken_log.size(), 3u);
  EXPECT_TRUE(core::starts_with(broken_log[2], " Git init failed: Command execution error: git init"))
      << broken_log[2];
  EXPECT_EQ(status_of("broken", broken_log[2]), "error");
  EXPECT_FALSE(context.projects["broken"].contains("git_status"));
}

TEST_F(GitSetupTest, WithoutGitLeavesInstructions) {
  const auto config = make_project("site");
  // For this test's scope PATH names only a folder without git, so configure_git finds Git
  // unavailable.
  const ScopedEnv path("PATH", (temp.path() / "empty-bin").string());
  ASSERT_TRUE(configure_git(context, config));

  const fs::path instructions = source("site") / "GIT_SETUP.md";
  const std::string dir = (context.data / "site").string();
  // The instructions embed the absolute paths of this project's source folder and ssh_config, so
  // the expected text is built from the data folder.
  EXPECT_EQ(
      read(instructions),
      "# Git Setup Instructions for site\n\n"
      "Git was not available when this project was created. To set up Git:\n\n"
      "## 1. Install Git\n\n"
      "- **Ubuntu/Debian**: `sudo apt install git`\n"
      "- **macOS**: `brew install git` or install the Xcode Command Line Tools (`xcode-select --install`)\n"
      "- **Windows**: download it from https://git-scm.com/download/win\n\n"
      "## 2. Initialize Repository\n\n```bash\ncd " +
          dir +
          "/source\ngit init\ngit add .\n"
          "git commit -m \"Initial commit\"\n```\n\n"
          "## 3. Connect to GitLab (optional)\n\n```bash\ngit remote add origin "
          "git@gitlab.example.com:ann/site.git\n"
          "git push -u origin main\n```\n\n"
          "## 4. SSH Setup\n\nIf you have SSH keys generated, configure Git to use them:\n\n```bash\n"
          "git config core.sshCommand 'ssh -F " +
          dir + "/config/ssh_config'\n```\n");
  // No repository is created, yet configure_git still returns true and records the project as
  // skipped.
  EXPECT_FALSE(fs::exists(source("site") / ".git"));
  EXPECT_EQ(context.projects["site"]["git_status"], "skipped");
  EXPECT_EQ(context.projects["site"]["git_instructions"], instructions.string());
  EXPECT_EQ(status_of("site", " Git not available - skipping Git repository setup"), "warning");
  EXPECT_EQ(status_of("site", " Install Git if you plan to use version control"), "info");
}

TEST_F(GitSetupTest, AMissingRecordIsLoggedNotThrown) {
  const auto config = make_project("site");
  // With the in-memory record erased, configure_git fails and logs the error with the project name
  // instead of letting an exception escape.
  context.projects.erase("site");
  EXPECT_FALSE(configure_git(context, config));
  EXPECT_EQ(status_of("site", " Git configuration failed: Project not in memory: site"), "error");
}

// Plain paths pass through unchanged. A space forces single quotes. An embedded single quote
// becomes close-quote, escaped quote, reopen, and $ stays literal inside the quotes.
TEST(GitSshCommand, QuotesOnlyPathsTheShellWouldSplit) {
  EXPECT_EQ(ssh_command_value("/home/ann/.orvex/data/my-site/config/ssh_config"),
            "ssh -F /home/ann/.orvex/data/my-site/config/ssh_config");
  EXPECT_EQ(ssh_command_value("/home/Ann Lee/cfg"), "ssh -F '/home/Ann Lee/cfg'");
  EXPECT_EQ(ssh_command_value("/tmp/o'brien/$x"), "ssh -F '/tmp/o'\\''brien/$x'");
}

}  // namespace
}  // namespace orvex::creation
