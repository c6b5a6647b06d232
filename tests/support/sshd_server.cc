/*
 * Runs sshd for tests with all of its state in a ".sshd" folder under a temporary directory: host
 * key, authorized_keys, config, pid file and log. start() creates whatever is missing, writes the
 * config with the chosen port, and launches sshd in the foreground through a BackgroundProcess.
 * port_ is set only once, so restarts reuse the same address, which lets a test swap the host key
 * behind a known port.
 */
#include "support/sshd_server.h"

#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "core/run_command.h"

namespace orvex::testing {

namespace {

fs::path state(const fs::path& dir) { return dir / ".sshd"; }

}  // namespace

void SshdServer::new_host_key() {
  const fs::path key = state(dir_.path()) / "host_ed25519";
  // Both halves of the old pair are removed so that ssh-keygen writes a new pair rather than
  // meeting existing files.
  fs::remove(key);
  fs::remove(key.string() + ".pub");
  const auto made = core::run_command({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key.string()});
  // The failure is recorded, but the test keeps running.
  if (!made.success) ADD_FAILURE() << made.output;
}

void SshdServer::authorize(const std::string& public_key_line) {
  // Append mode lets several keys build up across calls.
  std::ofstream out(state(dir_.path()) / "authorized_keys", std::ios::app);
  out << public_key_line << "\n";
}

void SshdServer::write_config() {
  const fs::path dir = state(dir_.path());
  std::ofstream out(dir / "sshd_config");
  out << "Port " << port_ << "\nListenAddress 127.0.0.1\n"
      << "HostKey " << (dir / "host_ed25519").string() << "\n"
      << "PidFile " << (dir / "sshd.pid").string() << "\n"
      << "AuthorizedKeysFile " << (dir / "authorized_keys").string() << "\n"
      << "StrictModes no\nUsePAM no\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
      << "PubkeyAuthentication yes\nPermitRootLogin prohibit-password\n"
      << "Subsystem sftp internal-sftp\nLogLevel VERBOSE\n";
}

bool SshdServer::start() {
  const fs::path dir = state(dir_.path());
  fs::create_directories(dir);
  if (const passwd* entry = ::getpwuid(::getuid())) user_ = entry->pw_name;
  if (!fs::exists(dir / "host_ed25519")) new_host_key();
  if (!fs::exists(dir / "authorized_keys")) std::ofstream(dir / "authorized_keys").close();
  if (port_ == 0) port_ = free_port();
  write_config();
  // sshd wants its privilege-separation folder even when it runs as the test user.
  std::error_code ec;
  // The error code absorbs the failure when /run is not writable.
  fs::create_directories("/run/sshd", ec);
  // -D keeps sshd in the foreground as the tracked process and -e sends its log to standard error;
  // start then waits up to 10000 ms on the port.
  return process_.start({"/usr/sbin/sshd", "-D", "-e", "-f", (dir / "sshd_config").string()}, dir / "sshd.log") &&
         wait_for_port(port_, 10000);
}

std::string SshdServer::log() const {
  std::ifstream in(state(dir_.path()) / "sshd.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace orvex::testing
