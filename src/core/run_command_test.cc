/*
 * Tests run_command and which against real programs, mostly run through sh. A table checks the
 * result texts. Separate tests cover time-outs that must kill background children, the working
 * directory, descriptor inheritance, parallel calls and the loop lock. Helpers read /proc to tell
 * whether a killed process has ended, and read the pid a script wrote into its temporary
 * directory.
 */
#include "core/run_command.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "core/loop_lock.h"
#include "support/server_fixture.h"

namespace orvex::core {
namespace {

using orvex::testing::TempDir;
namespace fs = std::filesystem;

// One row of the Outcomes table: the command, the expected success flag and the exact output or
// failure text. label names the row in failure messages.
struct Case {
  const char* label;
  std::vector<std::string> command;
  bool success;
  std::string output;
};

// Every row gets a 10-second limit. The "no standard input" row passes only because cat reads
// /dev/null and sees end of file at once.
TEST(RunCommandTest, Outcomes) {
  const Case cases[] = {
      {"output is trimmed", {"sh", "-c", "printf '  hello\\n\\n'"}, true, "hello"},
      {"stdout and stderr keep their order", {"sh", "-c", "echo one; echo two >&2; echo three"}, true,
       "one\ntwo\nthree"},
      {"arguments are passed as they are", {"printf", "%s|", "a b", "$HOME", ";rm -rf x", "'q'"}, true,
       "a b|$HOME|;rm -rf x|'q'|"},
      {"no standard input", {"cat"}, true, ""},
      {"exit code and output", {"sh", "-c", "echo oops >&2; exit 2"}, false,
       "Command failed (exit code 2): sh -c echo oops >&2; exit 2\nOutput: oops"},
      {"killed by a signal", {"sh", "-c", "kill -9 $$"}, false, "Command failed (exit code -9): sh -c kill -9 $$\nOutput: "},
      {"program not found", {"orvex-no-such-program", "x"}, false,
       "Command execution error: orvex-no-such-program x\nError: [Errno 2] No such file or directory: "
       "'orvex-no-such-program'"},
      {"path not found", {"/nonexistent/prog"}, false,
       "Command execution error: /nonexistent/prog\nError: [Errno 2] No such file or directory: '/nonexistent/prog'"},
      {"output not UTF-8", {"printf", "ok\\377"}, false,
       "Command execution error: printf ok\\377\nError: the output is not valid UTF-8 (byte 0xff at offset 2)"},
      {"empty command", {}, false, "Command execution error: \nError: no program given"},
  };
  for (const Case& c : cases) {
    const CommandResult result = run_command(c.command, std::nullopt, 10);
    EXPECT_EQ(result.success, c.success) << c.label;
    EXPECT_EQ(result.output, c.output) << c.label;
  }
}

// Reads the first three fields of /proc/<pid>/stat. A missing file means the process is already
// reaped, and state Z means it has died.
bool process_gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pid_field, name, state;
  if (!(stat >> pid_field >> name >> state)) return true;
  return state == "Z";  // dead, only waiting to be reaped by its new parent
}

// Waits (up to a generous bound) for the kernel to finish a kill.
bool becomes_gone(pid_t pid) {
  // Tries up to 500 times, 10 ms apart, which gives a kill about five seconds to take effect.
  for (int i = 0; i < 500 && !process_gone(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return process_gone(pid);
}

// Gives 0 when the file is missing or holds no number, which the callers' checks then reject.
pid_t read_pid(const fs::path& file) {
  pid_t pid = 0;
  std::ifstream(file) >> pid;
  return pid;
}

TEST(RunCommandTest, TimeOutKillsTheWholeGroup) {
  TempDir dir;
  // The shell writes the pid of its background sleep and waits for it, so the run hits the
  // 1-second limit with the grandchild alive. The test then needs the group kill to have ended
  // that grandchild too.
  const std::vector<std::string> command = {"sh", "-c", "sleep 30 & echo $! > grandchild; wait"};
  const CommandResult result = run_command(command, dir.path(), 1);
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.output, "Command timed out after 1s: sh -c sleep 30 & echo $! > grandchild; wait");
  const pid_t grandchild = read_pid(dir.path() / "grandchild");
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(becomes_gone(grandchild));
}

TEST(RunCommandTest, OutputHeldOpenByAGrandchildCountsAsRunning) {
  TempDir dir;
  // Here the shell exits at once, but the background sleep still holds the output pipe, so the run
  // counts as timed out rather than finished.
  const CommandResult result = run_command({"sh", "-c", "sleep 30 & echo $! > grandchild"}, dir.path(), 1);
  EXPECT_EQ(result.output, "Command timed out after 1s: sh -c sleep 30 & echo $! > grandchild");
  EXPECT_TRUE(becomes_gone(read_pid(dir.path() / "grandchild")));
}

TEST(RunCommandTest, FileThatIsNotAProgram) {
  TempDir dir;
  const fs::path file = dir.path() / "notes.txt";
  std::ofstream(file) << "echo hi\n";
  // Readable but not executable. which is not consulted because the name has a slash, so execv
  // itself fails with Errno 13.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  const CommandResult result = run_command({file.string()});
  EXPECT_EQ(result.output, "Command execution error: " + file.string() + "\nError: [Errno 13] Permission denied: '" +
                               file.string() + "'");
}

TEST(RunCommandTest, WorkingDirectory) {
  TempDir dir;
  // -P resolves links in the printed path, so the result is compared with the canonical form of
  // the directory.
  const CommandResult here = run_command({"pwd", "-P"}, dir.path());
  EXPECT_TRUE(here.success);
  EXPECT_EQ(here.output, fs::canonical(dir.path()).string());
  std::ofstream(dir.path() / "script.sh") << "echo from script\n";
  // The relative script path works only if the child changed into dir before exec.
  EXPECT_EQ(run_command({"sh", "script.sh"}, dir.path()).output, "from script");

  const fs::path missing = dir.path() / "missing";
  // A chdir failure names the directory, not the program.
  const CommandResult bad = run_command({"pwd"}, missing);
  EXPECT_FALSE(bad.success);
  EXPECT_EQ(bad.output, "Command execution error: pwd\nError: [Errno 2] No such file or directory: '" +
                            missing.string() + "'");
}

TEST(RunCommandTest, ServerDescriptorsAreNotInherited) {
  const int fd = ::open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
  ASSERT_GE(fd, 0);
  // Moves the descriptor to 57 and leaves it without close-on-exec, so only the child's own
  // marking can keep it from the shell.
  const int high = ::dup2(fd, 57);
  ASSERT_EQ(high, 57);
  const CommandResult result = run_command({"sh", "-c", "test -e /proc/self/fd/57 && echo inherited || echo closed"});
  EXPECT_EQ(result.output, "closed");
  ::close(fd);
  ::close(high);
}

TEST(RunCommandTest, ParallelCallsKeepTheirOwnOutput) {
  std::vector<std::thread> threads;
  std::vector<CommandResult> results(6);
  for (std::size_t i = 0; i < results.size(); ++i) {
    threads.emplace_back([&results, i] {
      // Each thread writes only its own slot, and all threads are joined before the checks, so the
      // vector needs no lock.
      results[i] = run_command({"sh", "-c", "for n in 1 2 3; do echo " + std::to_string(i) + "; done"});
    });
  }
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < results.size(); ++i) {
    const std::string n = std::to_string(i);
    EXPECT_TRUE(results[i].success);
    EXPECT_EQ(results[i].output, n + "\n" + n + "\n" + n);
  }
}

// The command waits for a file that only another handler, which needs the loop lock,
// creates: it can finish only if the lock is free while the command runs.
TEST(RunCommandTest, ReleasesTheLoopLockWhileRunning) {
  TempDir dir;
  LoopLock lock;
  std::promise<void> started;
  CommandResult result;
  std::thread handler([&] {
    // This thread holds the loop turn while it calls run_command. The main thread's LoopTurn below
    // can be taken only if run_command gives the lock up.
    LoopTurn turn(lock);
    started.set_value();
    result = run_command({"sh", "-c", "while [ ! -e flag ]; do sleep 0.02; done; echo seen"}, dir.path(), 20);
  });
  started.get_future().wait();
  {
    LoopTurn other(lock);
    // Creating the flag ends the shell's wait loop. The 20-second limit bounds the test if the
    // lock is never freed.
    std::ofstream(dir.path() / "flag") << "";
  }
  handler.join();
  EXPECT_TRUE(result.success) << result.output;
  EXPECT_EQ(result.output, "seen");
}

TEST(WhichTest, FindsProgramsLikeShutilWhich) {
  // Checks found, missing, already-pathed, non-executable, directory and empty names, then
  // join_command at the end.
  const auto sh = which("sh");
  ASSERT_TRUE(sh);
  EXPECT_EQ(fs::path(*sh).filename(), "sh");
  EXPECT_EQ(which("orvex-no-such-program"), std::nullopt);
  // A usable full path comes back unchanged.
  EXPECT_EQ(which(*sh), *sh);
  TempDir dir;
  std::ofstream(dir.path() / "plain") << "x";
  EXPECT_EQ(which((dir.path() / "plain").string()), std::nullopt);  // not executable
  EXPECT_EQ(which("/usr/bin"), std::nullopt);       // a folder
  EXPECT_EQ(which(""), std::nullopt);
  EXPECT_EQ(join_command({"git", "commit", "-m", "a message"}), "git commit -m a message");
}

}  // namespace
}  // namespace orvex::core
