/*
 * Sets up the user-wide SSH files under the home folder. setup_user_ssh_config finds the home
 * folder and creates .ssh when it is missing. It appends the project's section to orvex_config
 * unless has_user_section already finds it there. It then makes config include orvex_config unless
 * has_orvex_include already sees the line, copying an earlier config aside first. The helpers
 * throw, and one catch at the top turns any failure into a warning and false; steps that already
 * finished stay done.
 */
#include "creation/ssh_user_config.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "core/json_io.h"
#include "core/times.h"
#include "projects/project_config.h"

namespace orvex::creation {

namespace {

using projects::log_message;

// Reads errno at the moment of the throw, so nothing may run between the failing call and this
// one. That is why append_text saves errno around its close and restores it.
[[noreturn]] void throw_errno(const std::string& what, const fs::path& path) {
  throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

// Appends in place (a symbolic link to a dotfiles folder stays a link); a new file is
// readable by the user only, like every other file ssh reads its configuration from.
void append_text(const fs::path& path, const std::string& text) {
  // O_APPEND without truncation keeps the existing text. Mode 0600 applies only when the file is
  // created; an existing file keeps its mode.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw_errno("cannot open", path);
  std::size_t written = 0;
  // Loops until every byte is written, because write may write fewer bytes than asked. A write
  // interrupted by a signal (EINTR) is retried.
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      errno = error;
      throw_errno("cannot write", path);
    }
    written += static_cast<std::size_t>(n);
  }
  // close can report an error left over from an earlier write, so its failure is thrown too.
  if (::close(fd) != 0) throw_errno("cannot close", path);
}

void ensure_ssh_dir(const fs::path& ssh_dir) {
  // Only a folder made here is set to 0700; an existing .ssh keeps whatever mode it has.
  if (fs::exists(ssh_dir)) return;
  fs::create_directories(ssh_dir);
  fs::permissions(ssh_dir, fs::perms::owner_all, fs::perm_options::replace);
}

void add_user_section(context::AppContext& context, const SshLayout& layout, const fs::path& ssh_dir,
                      const std::string& now) {
  const fs::path file = ssh_dir / "orvex_config";
  std::string current;
  if (fs::exists(file)) {
    auto text = core::read_text_file(file);
    // An existing file that cannot be read throws instead of being treated as empty, so a section
    // is never appended without the check for a duplicate.
    if (!text) throw std::runtime_error("cannot read " + file.string());
    current = std::move(*text);
  }
  if (has_user_section(current, layout.dev_project)) {
    log_message(context, layout.dev_project, " Project config already exists in ~/.ssh/orvex_config");
    return;
  }
  append_text(file, user_ssh_section_text(layout, now));
  log_message(context, layout.dev_project, " Added project config to ~/.ssh/orvex_config");
}

void add_include(context::AppContext& context, const std::string& dev_project, const fs::path& ssh_dir) {
  const fs::path config = ssh_dir / "config";
  // Stays nullopt when there is no config file; include_config_text then gets nullopt instead of
  // earlier text.
  std::optional<std::string> earlier;
  if (fs::exists(config)) {
    earlier = core::read_text_file(config);
    if (!earlier) throw std::runtime_error("cannot read " + config.string());
    if (has_orvex_include(*earlier)) {
      log_message(context, dev_project, " Include directive already exists in ~/.ssh/config");
      return;
    }
  }
  log_message(context, dev_project, " Adding Include directive to ~/.ssh/config");
  if (earlier) {
    // Copied aside rather than moved, so the user is never left without a configuration if
    // the new file cannot be written; the new one then replaces the old in one rename.
    const fs::path backup = ssh_dir / ("config.backup_" + core::stamp());
    // copy_file with default options throws when the backup name is already taken, and the failure
    // ends in the caller's warning.
    fs::copy_file(config, backup);
    log_message(context, dev_project, " Backed up existing SSH config to " + backup.string());
  }
  core::write_text_file(config, include_config_text(earlier), 0600);
  log_message(context, dev_project, " Added 'Include ~/.ssh/orvex_config' to ~/.ssh/config");
}

}  // namespace

fs::path user_home() {
  // An empty HOME counts as unset. The fallback asks getpwuid_r, using a 4096-byte buffer. A
  // failed lookup, no entry or a null pw_dir all end in the throw.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  throw std::runtime_error("cannot find the user's home folder");
}

// A failure to create .ssh, read a file or write one is caught below, so the caller's key
// generation goes on whatever happens here.
bool setup_user_ssh_config(context::AppContext& context, const SshLayout& layout, const std::string& now) {
  const std::string& dev = layout.dev_project;
  try {
    const fs::path ssh_dir = user_home() / ".ssh";
    ensure_ssh_dir(ssh_dir);
    log_message(context, dev, " Setting up global SSH configuration");
    add_user_section(context, layout, ssh_dir, now);
    add_include(context, dev, ssh_dir);
    return true;
  } catch (const std::exception& e) {
    log_message(context, dev, std::string(" Global SSH config setup failed: ") + e.what(), "warning");
    log_message(context, dev, " You can manually add 'Include ~/.ssh/orvex_config' to ~/.ssh/config");
    return false;
  }
}

}  // namespace orvex::creation
