/*
 * Turns a project's source folder into a new Git repository with the git command line. When git
 * cannot be run, it writes a GIT_SETUP.md with manual steps instead. configure_git looks up the
 * project's paths, probes git with `git --version`, and takes one of the two paths. Both paths
 * record the outcome on the project's entry in context.projects and log each step under the
 * project name. The repository path removes any existing .git, runs git init, adds the remote and
 * sets core.sshCommand when the keys were generated. configure_git catches, logs and returns false
 * for any exception.
 */
#include "creation/git_setup.h"

#include <stdexcept>
#include <system_error>

#include "core/json_io.h"
#include "core/run_command.h"

namespace orvex::creation {

namespace {

namespace fs = std::filesystem;
using core::Json;
using projects::log_message;

// Throws when the project is missing or not an object. The reference stays valid only until
// context.projects changes, so callers take it just before writing.
Json& project_record(context::AppContext& context, const std::string& dev_project) {
  const auto found = context.projects.find(dev_project);
  if (found == context.projects.end() || !found->is_object()) {
    throw std::runtime_error("Project not in memory: " + dev_project);
  }
  return *found;
}

// A git that cannot be started or exits with failure both count as unavailable.
bool git_available() { return core::run_command({"git", "--version"}).success; }

// Always returns true: a missing git is treated as success once the instructions file is written.
bool skip_without_git(context::AppContext& context, const projects::BlotterProjectConfig& config,
                      const projects::ProjectPaths& paths) {
  const std::string& dev = config.dev_project();
  log_message(context, dev, " Git not available - skipping Git repository setup", "warning");
  log_message(context, dev, " Install Git if you plan to use version control");
  const fs::path instructions = paths.source_dir / "GIT_SETUP.md";
  core::write_text_file(instructions, git_setup_text(dev, paths.source_dir.string(),
                                                     paths.config_dir.string(), config.repo_url()));
  // The record is fetched only after the file is written, right before it is changed.
  Json& record = project_record(context, dev);
  record["git_status"] = "skipped";
  record["git_instructions"] = instructions.string();
  return true;
}

// Points the repository at the project's keys once they exist. The record is looked up
// afresh after every command: other requests run during it and may grow `projects`, which
// moves its entries.
void use_project_ssh_config(context::AppContext& context, const std::string& dev,
                            const projects::ProjectPaths& paths) {
  const fs::path ssh_config = paths.config_dir / "ssh_config";
  const Json& record = project_record(context, dev);
  const auto status = record.find("ssh_status");
  // Returns silently unless the ssh_config file exists and ssh_status is exactly "generated".
  if (!fs::exists(ssh_config) || status == record.end() || *status != "generated") return;
  const core::CommandResult result = core::run_command(
      {"git", "config", "core.sshCommand", ssh_command_value(ssh_config.string())}, paths.source_dir);
  if (result.success) {
    log_message(context, dev, " Git configured with SSH keys");
  } else {
    log_message(context, dev, " Git SSH config failed: " + result.output, "warning");
  }
}

bool set_up_repository(context::AppContext& context, const projects::BlotterProjectConfig& config,
                       const projects::ProjectPaths& paths) {
  const std::string& dev = config.dev_project();
  log_message(context, dev, " Configuring Git repository");
  std::error_code ignored;
  // Removal errors are ignored, so a leftover .git that cannot be removed does not stop git init.
  fs::remove_all(paths.source_dir / ".git", ignored);
  const core::CommandResult init = core::run_command({"git", "init"}, paths.source_dir);
  if (!init.success) {
    log_message(context, dev, " Git init failed: " + init.output, "error");
    return false;
  }
  const core::CommandResult remote =
      core::run_command({"git", "remote", "add", config.git_remote(), config.repo_url()}, paths.source_dir);
  // A failed remote add only warns; the repository still counts as configured.
  if (!remote.success) {
    log_message(context, dev, " Git remote add failed (GitLab repo may not exist yet): " + remote.output,
                "warning");
  }
  use_project_ssh_config(context, dev, paths);
  // The record is fetched again here instead of keeping an earlier reference, for the reason given
  // above use_project_ssh_config.
  project_record(context, dev)["git_status"] = "configured";
  log_message(context, dev, " Git repository configured successfully");
  return true;
}

// Characters that a shell takes literally, so a path made only of them needs no quoting.
bool plain_path_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("/._-+,:@%=").find(c) != std::string_view::npos;
}

}  // namespace

bool configure_git(context::AppContext& context, const projects::BlotterProjectConfig& config) {
  const std::string& dev = config.dev_project();
  try {
    const projects::ProjectPaths paths = projects::get_project_paths(context, dev);
    log_message(context, dev, " Checking Git configuration");
    if (!git_available()) return skip_without_git(context, config, paths);
    return set_up_repository(context, config, paths);
  } catch (const std::exception& e) {
    log_message(context, dev, std::string(" Git configuration failed: ") + e.what(), "error");
    return false;
  }
}

std::string git_setup_text(const std::string& dev_project, const std::string& source_dir,
                           const std::string& config_dir, const std::string& repo_url) {
  std::string out = "# Git Setup Instructions for " + dev_project + "\n\n";
  out += "Git was not available when this project was created. To set up Git:\n\n";
  out += "## 1. Install Git\n\n";
  out += "- **Ubuntu/Debian**: `sudo apt install git`\n";
  out +=
      "- **macOS**: `brew install git` or install the Xcode Command Line Tools (`xcode-select --install`)\n";
  out += "- **Windows**: download it from https://git-scm.com/download/win\n\n";
  out += "## 2. Initialize Repository\n\n```bash\ncd " + source_dir +
         "\ngit init\ngit add .\ngit commit -m \"Initial commit\"\n```\n\n";
  out += "## 3. Connect to GitLab (optional)\n\n```bash\ngit remote add origin " + repo_url +
         "\ngit push -u origin main\n```\n\n";
  out += "## 4. SSH Setup\n\nIf you have SSH keys generated, configure Git to use them:\n\n```bash\n";
  out += "git config core.sshCommand 'ssh -F " + config_dir + "/ssh_config'\n```\n";
  return out;
}

std::string ssh_command_value(const std::string& ssh_config_path) {
  // An empty path counts as not plain, so it becomes a quoted empty word rather than nothing after
  // -F.
  bool plain = !ssh_config_path.empty();
  for (char c : ssh_config_path) plain = plain && plain_path_character(c);
  // Example: /home/a/.cfg/ssh_config is plain and is returned as "ssh -F /home/a/.cfg/ssh_config".
  if (plain) return "ssh -F " + ssh_config_path;
  std::string quoted = "'";
  // Each single quote closes the quoted span, adds an escaped quote and reopens the span. For
  // example, it's becomes 'it'\''s'.
  for (char c : ssh_config_path) quoted += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return "ssh -F " + quoted + "'";
}

}  // namespace orvex::creation
