#pragma once
// OpenSSH's sshd on a free loopback port with its own configuration, host key and
// authorized keys, for the SFTP tests. Logins are by key as the user running the tests.
#include <string>

#include "support/ftp_server.h"

namespace orvex::testing {

class SshdServer {
 public:
  SshdServer() = default;
  ~SshdServer() { stop(); }

  // Writes a fresh host key unless one exists, and starts sshd (on the same port after
  // a restart, so a client sees the same address with another key).
  bool start();
  void stop() { process_.stop(); }
  // Replaces the host key; takes effect at the next start.
  void new_host_key();
  void authorize(const std::string& public_key_line);

  int port() const { return port_; }
  const std::string& user() const { return user_; }
  const fs::path& folder() const { return dir_.path(); }  // uploads go below here
  std::string log() const;

 private:
  void write_config();
  TempDir dir_;
  int port_ = 0;
  std::string user_;
  BackgroundProcess process_;
};

}  // namespace orvex::testing
