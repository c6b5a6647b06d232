#pragma once
// The one way the workbench runs an outside program.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvex::core {

struct CommandResult {
  bool success = false;
  std::string output;  // merged stdout+stderr, trimmed; or the failure text
};

// Runs command[0] with the rest as its arguments, never through a shell. Output and errors
// are merged in the order written. `timeout_seconds` limits the whole run; a program still
// running at the limit is killed together with its process group. Failure texts:
//   "Command failed (exit code {code}): {command}\nOutput: {output}"
//   "Command timed out after {timeout}s: {command}"
//   "Command execution error: {command}\nError: {error}"
// The program gets no standard input. One ended by a signal counts as failed, with the
// negative signal number as its exit code (-9 for SIGKILL). A program that exits while a
// child of its own still holds the output open is waited for until that output ends.
// The loop lock is released while the program runs (see loop_lock.h).
CommandResult run_command(const std::vector<std::string>& command,
                          const std::optional<std::filesystem::path>& cwd = std::nullopt,
                          int timeout_seconds = 30);

// The program joined by single blanks, as it would be typed.
std::string join_command(const std::vector<std::string>& command);

// Full path of a program found on PATH, or nullopt.
std::optional<std::string> which(const std::string& program);

}  // namespace orvex::core
