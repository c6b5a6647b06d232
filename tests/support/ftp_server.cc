/*
 * Runs test servers as child processes. BackgroundProcess forks, puts the child in its own process
 * group with its output appended to a log, and execs the given argv; stop signals the whole group.
 * FtpServer builds the command line for a Python FTP script from its options, starts it on a port
 * from free_port() and waits until that port accepts. It then reads the server log and the command
 * log back from its temporary folder.
 */
#include "support/ftp_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace orvex::testing {

bool BackgroundProcess::start(const std::vector<std::string>& argv, const fs::path& log) {
  // Ends any previous child first, so one object tracks at most one process.
  stop();
  pid_ = ::fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    ::setpgid(0, 0);
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  // True once fork succeeds: an execv failure shows up only as the child exiting with 127, and
  // argv[0] must be a full path because execv does not search PATH.
  return true;
}

// waitpid with WNOHANG returns 0 only while the child is still alive; an exited child gives a
// non-zero result.
bool BackgroundProcess::running() { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

void BackgroundProcess::stop() {
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGTERM);
  // Gives the group up to 50 polls of 50 ms, about 2.5 s, to exit after SIGTERM, then kills the
  // group and reaps the child.
  for (int i = 0; i < 50 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (::kill(pid_, 0) == 0) {
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
}

bool wait_for_port(int port, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    // Each attempt opens a fresh socket; a successful connect means something is listening.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    if (connected) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool FtpServer::start() {
  fs::create_directories(root_);
  port_ = free_port();
  std::vector<std::string> argv = {"/usr/bin/python3", std::string(ORVEX_SOURCE_DIR) + "/tests/support/ftp_server.py",
                                   "--port", std::to_string(port_), "--root", root_.string(),
                                   "--user", user_, "--password", password_,
                                   "--command-log", (dir_.path() / "commands.log").string()};
  // Each set option appends its flag; empty strings and a zero delay add nothing.
  if (options_.frozen_mdtm) argv.push_back("--frozen-mdtm");
  if (options_.refuse_all) argv.push_back("--refuse-all");
  if (options_.no_mlsd) argv.push_back("--no-mlsd");
  if (options_.silent_stores) argv.push_back("--silent-stores");
  if (options_.refuse_dele) argv.push_back("--refuse-dele");
  if (options_.refuse_listing) argv.push_back("--refuse-listing");
  if (!options_.refuse_then_silent.empty()) {
    argv.push_back("--refuse-then-silent");
    argv.push_back(options_.refuse_then_silent);
  }
  if (options_.store_delay > 0) {
    argv.push_back("--store-delay");
    argv.push_back(std::to_string(options_.store_delay));
  }
  if (!options_.refuse.empty()) {
    argv.push_back("--refuse");
    argv.push_back(options_.refuse);
  }
  // Waits up to 10 s for the port; false if the fork failed or nothing listened in time.
  return process_.start(argv, dir_.path() / "ftp.log") && wait_for_port(port_, 10000);
}

std::string FtpServer::log() const {
  std::ifstream in(dir_.path() / "ftp.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> FtpServer::commands() const {
  std::ifstream in(dir_.path() / "commands.log");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace orvex::testing
