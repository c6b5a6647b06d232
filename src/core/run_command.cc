/*
 * Runs an outside program directly with execv, merges its stdout and stderr into one pipe, and
 * turns the outcome into a CommandResult. run_command wraps run. run calls start (resolve the
 * program, open /dev/null and two close-on-exec pipes, fork), then read_output until the merged
 * pipe reaches end of file, then wait_exit, all against one deadline. A second status pipe lets
 * the child report a failed chdir or exec before the parent reads any output. On a time-out or an
 * error the child's process group is killed and the child reaped, and every exception becomes the
 * "Command execution error" text.
 */
#include "core/run_command.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>

#include "core/loop_lock.h"
#include "core/text.h"

namespace orvex::core {

namespace {

using Clock = std::chrono::steady_clock;

// Closes its descriptor on every path out of the runner.
class Fd {
 public:
  // Owns one descriptor. The move constructor leaves the source at -1, so only the new owner
  // closes it; start hands its Child back through this move.
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
 private:
  int fd_;
};

// A problem that ends the run with the "execution error" text.
struct ExecutionError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Produces the shape "[Errno N] <strerror text>: '<subject>'" that the tests compare against word
// for word.
std::string errno_text(int error, const std::string& subject) {
  return "[Errno " + std::to_string(error) + "] " + std::strerror(error) + ": '" + subject + "'";
}

void make_pipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  // O_CLOEXEC keeps these pipes out of programs that other threads start at the same time. The
  // child still gets the output end, because dup2 clears the flag on the copies it makes on 0, 1
  // and 2.
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    throw ExecutionError(std::string("cannot create a pipe: ") + std::strerror(errno));
  }
  read_end.reset(fds[0]);
  write_end.reset(fds[1]);
}

// What the child tells the parent through the status pipe when it cannot start the program.
struct StartFailure {
  // Sent as raw bytes from the forked child to its parent, which runs the same program image, so
  // the layout matches on both sides.
  int stage;  // kChdirFailed or kExecFailed
  int error;
};
constexpr int kChdirFailed = 1;
constexpr int kExecFailed = 2;

// Everything the child needs, prepared before fork: after fork only async-signal-safe
// calls are allowed, since other threads may have held locks at that moment.
struct ChildPlan {
  // argv points into the caller's command strings and ends with a null entry, so those strings
  // must outlive the fork.
  std::string program;
  std::vector<char*> argv;
  // Null means the child stays in the parent's directory; otherwise it points into start's local
  // cwd_text.
  const char* cwd = nullptr;
  int devnull = -1, output = -1, status = -1;
};

// Marks every descriptor above the standard three close-on-exec, so the program never
// inherits the server's sockets or other threads' pipes.
void close_inherited_fds() {
  // This marks descriptors rather than closing them, so plan.status, already close-on-exec, stays
  // open for the failure report if exec fails. The fallback loop flags descriptors one by one up
  // to the soft limit. It uses 4096 when the limit is unknown or unlimited, and never goes past
  // 65536.
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  struct rlimit limit;
  rlim_t top = 4096;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) top = limit.rlim_cur;
  for (rlim_t fd = 3; fd < top && fd < 65536; ++fd) ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
}

[[noreturn]] void run_child(const ChildPlan& plan) {
  ::setpgid(0, 0);  // its own process group, so a time-out can end its children too
  // The mask inherited from the forking thread is replaced with an empty one, and SIGPIPE and
  // SIGXFSZ go back to their defaults. A blocked mask and ignored signals both survive execv.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGPIPE, SIG_DFL);
  ::signal(SIGXFSZ, SIG_DFL);
  ::dup2(plan.devnull, 0);
  ::dup2(plan.output, 1);
  ::dup2(plan.output, 2);
  // Must come after the dup2 calls: the copies on 0, 1 and 2 lie below the range, while the
  // originals above 2 close at exec.
  close_inherited_fds();
  // Starts as kChdirFailed and becomes kExecFailed only after chdir succeeded or was skipped, so
  // errno belongs to whichever call failed.
  StartFailure failure{kChdirFailed, 0};
  if (plan.cwd == nullptr || ::chdir(plan.cwd) == 0) {
    ::execv(plan.program.c_str(), plan.argv.data());
    failure.stage = kExecFailed;
  }
  // execv returns only on failure. _exit then ends the child without running the parent's exit
  // handlers or flushing its copied stdio buffers.
  failure.error = errno;
  [[maybe_unused]] const ssize_t ignored = ::write(plan.status, &failure, sizeof failure);
  ::_exit(127);
}

// A name without a slash is looked up with which before forking, so a missing program fails as
// ENOENT and no process is started. A name with a slash goes straight to execv, which reports its
// own error through the status pipe (Errno 13 in the permission test).
std::string resolve_program(const std::string& name) {
  if (name.empty()) throw ExecutionError(errno_text(ENOENT, name));
  if (name.find('/') != std::string::npos) return name;
  if (auto found = which(name)) return *found;
  throw ExecutionError(errno_text(ENOENT, name));
}

struct Child {
  pid_t pid = -1;
  Fd output;
};

// Retries only when a signal interrupted waitpid; any other error ends the loop.
void wait_blocking(pid_t pid, int* status) {
  while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {
  }
}

// Reads the status pipe, which closes at a successful exec or carries the reason it failed.
void check_started(pid_t pid, int status_fd, const std::vector<std::string>& command,
                   const std::optional<std::filesystem::path>& cwd) {
  // A read of zero bytes means exec succeeded: the child's copy closed at exec, and start closed
  // the parent's copy. A full record means the start failed. The child is then reaped, and the
  // subject named is the directory for kChdirFailed (possible only when cwd was given) or else
  // command[0].
  StartFailure failure{};
  ssize_t n;
  while ((n = ::read(status_fd, &failure, sizeof failure)) < 0 && errno == EINTR) {
  }
  // Anything but a full record, end of file included, counts as a successful start.
  if (n != static_cast<ssize_t>(sizeof failure)) return;
  int ignored;
  wait_blocking(pid, &ignored);
  const std::string subject = failure.stage == kChdirFailed ? cwd->string() : command[0];
  throw ExecutionError(errno_text(failure.error, subject));
}

// Expects a non-empty command, which run_command checks. Arguments holding a NUL byte are refused,
// because c_str would cut them short at that byte.
Child start(const std::vector<std::string>& command, const std::optional<std::filesystem::path>& cwd) {
  for (const std::string& argument : command) {
    if (argument.find('\0') != std::string::npos) throw ExecutionError("embedded null byte");
  }
  ChildPlan plan;
  plan.program = resolve_program(command[0]);
  for (const std::string& argument : command) plan.argv.push_back(const_cast<char*>(argument.c_str()));
  plan.argv.push_back(nullptr);
  // cwd_text keeps the path alive until start returns, well after the fork, because plan.cwd
  // points into it.
  const std::string cwd_text = cwd ? cwd->string() : std::string();
  if (cwd) plan.cwd = cwd_text.c_str();

  Fd devnull(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (devnull.get() < 0) throw ExecutionError(std::string("cannot open /dev/null: ") + std::strerror(errno));
  Child child;
  Fd output_write, status_read, status_write;
  make_pipe(child.output, output_write);
  make_pipe(status_read, status_write);
  plan.devnull = devnull.get(), plan.output = output_write.get(), plan.status = status_write.get();

  // Everything the child uses was built above. After fork the child only runs run_child, which
  // makes plain system calls on plan.
  child.pid = ::fork();
  if (child.pid < 0) throw ExecutionError(std::string("cannot start a process: ") + std::strerror(errno));
  if (child.pid == 0) run_child(plan);
  ::setpgid(child.pid, child.pid);  // also from here, so the group exists before any kill
  // Both write ends must close here. Otherwise the status read would block for ever, and the
  // output pipe would never reach end of file.
  output_write.reset();
  status_write.reset();
  check_started(child.pid, status_read.get(), command, cwd);
  return child;
}

// Adds one millisecond so poll does not wake just before the deadline, and caps the wait at a
// minute. Example: 1500.7 ms left truncates to 1500 and becomes 1501; no time left gives 0, so
// poll returns at once.
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left + 1, 60'000));
}

// Collects the merged output until every writer has closed the pipe; false at the deadline.
bool read_output(int fd, Clock::time_point deadline, std::string& output) {
  char buffer[65536];
  while (true) {
    // Interrupted polls and poll time-outs both come back to this check, so reading stops once the
    // deadline passes.
    if (Clock::now() >= deadline) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, remaining_ms(deadline));
    if (ready < 0 && errno != EINTR) throw ExecutionError(std::string("poll failed: ") + std::strerror(errno));
    if (ready <= 0) continue;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // End of file comes only when every copy of the write end is closed, including copies held by
    // the program's own children. Such a child keeps the run going until the deadline.
    if (n == 0) return true;
    if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
    if (n < 0 && errno != EINTR && errno != EAGAIN) {
      throw ExecutionError(std::string("cannot read the output: ") + std::strerror(errno));
    }
  }
}

// The exit status once the program has ended; nullopt at the deadline.
std::optional<int> wait_exit(pid_t pid, Clock::time_point deadline) {
  // Polls with WNOHANG and sleeps 1, 2, 4 and so on up to 50 ms between tries, never past the
  // deadline.
  auto pause = std::chrono::milliseconds(1);
  while (true) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0 && errno != EINTR) {
      throw ExecutionError(std::string("cannot wait for the program: ") + std::strerror(errno));
    }
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return std::nullopt;
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, left));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

// Kills the group, then the pid alone, then reaps the direct child; other members of the group are
// not waited for here.
void kill_group(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);  // in case the group could not be made
  int ignored;
  wait_blocking(pid, &ignored);
}

// A program ended by a signal reports the negative signal number (-9 for SIGKILL).
int exit_code(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  // Any status that is neither an exit nor a signal maps to -1.
  return -1;
}

std::string decoded(const std::string& raw) {
  // The output is checked before trimming, so one stray byte anywhere fails the run. Example:
  // "ok\377" fails at offset 2 with byte 0xff.
  const std::size_t bad = first_invalid_utf8(raw);
  if (bad != std::string::npos) {
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02x", static_cast<unsigned char>(raw[bad]));
    throw ExecutionError(std::string("the output is not valid UTF-8 (byte ") + byte + " at offset " +
                         std::to_string(bad) + ")");
  }
  return trim(raw);
}

CommandResult run(const std::vector<std::string>& command, const std::optional<std::filesystem::path>& cwd,
                  int timeout_seconds, const std::string& text) {
  // The deadline is taken before start, so lookup, fork and the start check also count against the
  // limit.
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeout_seconds);
  Child child = start(command, cwd);
  std::string raw;
  std::optional<int> status;
  try {
    // wait_exit runs only after end of file and uses the same deadline, so one limit covers
    // reading and waiting together.
    if (read_output(child.output.get(), deadline, raw)) status = wait_exit(child.pid, deadline);
  } catch (...) {
    // The group is killed and reaped before the exception reaches run_command's handler.
    kill_group(child.pid);
    throw;
  }
  if (!status) {
    kill_group(child.pid);
    return {false, "Command timed out after " + std::to_string(timeout_seconds) + "s: " + text};
  }
  const std::string output = decoded(raw);
  const int code = exit_code(*status);
  if (code == 0) return {true, output};
  return {false, "Command failed (exit code " + std::to_string(code) + "): " + text + "\nOutput: " + output};
}

}  // namespace

std::string join_command(const std::vector<std::string>& command) { return join(command, " "); }

// A name with a slash is checked as it is. Otherwise each PATH entry is tried in order, and the
// first regular, executable file wins. An empty entry means the current directory.
std::optional<std::string> which(const std::string& program) {
  const auto usable = [](const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
  };
  if (program.empty()) return std::nullopt;
  if (program.find('/') != std::string::npos) {
    return usable(program) ? std::optional<std::string>(program) : std::nullopt;
  }
  const char* path_env = std::getenv("PATH");
  const std::string search = path_env ? path_env : "/bin:/usr/bin";
  for (const std::string& dir : split(search, ':')) {
    const std::string candidate = dir.empty() ? program : dir + "/" + program;
    if (usable(candidate)) return candidate;
  }
  return std::nullopt;
}

CommandResult run_command(const std::vector<std::string>& command, const std::optional<std::filesystem::path>& cwd,
                          int timeout_seconds) {
  const std::string text = join_command(command);
  // Its destructor runs at every return, error paths included, so it spans the whole call.
  const Await outside_the_loop;
  try {
    // The check sits inside the try, so an empty command yields the execution-error text before
    // anything reads command[0].
    if (command.empty()) throw ExecutionError("no program given");
    return run(command, cwd, timeout_seconds, text);
  } catch (const std::exception& e) {
    return {false, "Command execution error: " + text + "\nError: " + e.what()};
  }
}

}  // namespace orvex::core
