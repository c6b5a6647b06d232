#pragma once
// Real servers for the publishing tests, started on a free loopback port: pyftpdlib for
// FTP (ftp_server.py beside this file) and, in sshd_server.h, OpenSSH's sshd for SFTP.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/server_fixture.h"

namespace orvex::testing {

// A child process in its own process group, output to a log file, ended at destruction.
class BackgroundProcess {
 public:
  BackgroundProcess() = default;
  ~BackgroundProcess() { stop(); }
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  bool start(const std::vector<std::string>& argv, const fs::path& log);
  void stop();
  bool running();

 private:
  pid_t pid_ = -1;
};

// True once something accepts connections on 127.0.0.1:port (false after `timeout_ms`).
bool wait_for_port(int port, int timeout_ms);

struct FtpServerOptions {
  bool frozen_mdtm = false;  // MDTM never changes
  std::string refuse = "";   // a file name whose stores are refused
  bool refuse_all = false;   // every store is refused
  bool no_mlsd = false;      // lists only by LIST
  bool silent_stores = false;  // never answers a store
  double store_delay = 0;    // seconds each store is held first
  std::string refuse_then_silent = "";  // the first store of this name refused, later ones never answered
  bool refuse_dele = false;     // every DELE refused
  bool refuse_listing = false;  // every MLSD and LIST refused
};

class FtpServer {
 public:
  explicit FtpServer(FtpServerOptions options = {}) : options_(std::move(options)) {}
  bool start();
  void stop() { process_.stop(); }

  int port() const { return port_; }
  const fs::path& root() const { return root_; }  // the account's folder on disk
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }
  std::string log() const;
  // Every command line the server read so far, in order (PASS masked).
  std::vector<std::string> commands() const;

 private:
  FtpServerOptions options_;
  TempDir dir_;
  fs::path root_ = dir_.path() / "root";
  std::string user_ = "webmaster";
  std::string password_ = "Pa55 w0rd:secret";
  int port_ = 0;
  BackgroundProcess process_;
};

}  // namespace orvex::testing
