#pragma once
// Starts the real workbench binary on a free port with a temporary HOME and talks HTTP to
// it. The binary's console output is collected so tests can check its lines.
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <httplib.h>

namespace orvex::testing {

namespace fs = std::filesystem;

// A fresh temporary folder removed with its contents at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A port nothing listens on right now.
int free_port();

class ServerProcess {
 public:
  ServerProcess();
  ~ServerProcess();

  // Extra environment for the child (PORT, HOME and BROWSER are set unless given here).
  void set_env(const std::string& name, const std::string& value) { env_[name] = value; }
  // Starts the binary and waits until its start-up is over (false when it ended first).
  bool start();
  void stop();
  bool running();
  // Sends Ctrl+C (SIGINT) to the server.
  bool interrupt();
  // Waits for the child to exit on its own; returns its exit status or -1 on time-out.
  int wait_exit(int timeout_ms);

  int port() const { return port_; }
  const fs::path& home() const { return home_.path(); }
  fs::path data_root() const { return home_.path() / ".orvex"; }
  fs::path data() const { return data_root() / "data"; }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Everything the server printed so far.
  std::string output();
  // A client for the server; the Host header is "localhost:<port>" unless set per request.
  std::unique_ptr<httplib::Client> client() const;
  // Waits until the output contains `text` (true) or the time runs out.
  bool wait_for_output(const std::string& text, int timeout_ms);

 private:
  bool launch();

  TempDir home_;
  fs::path log_path_;
  std::map<std::string, std::string> env_;
  int port_ = 0;
  pid_t pid_ = -1;
  int exit_status_ = -1;
};

// Tests that share one running workbench per test suite, as `server`. A suite that needs
// settings or files overrides SetUpTestSuite and calls start_server first.
class ServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { start_server(); }
  static void TearDownTestSuite();
  static void start_server(const std::map<std::string, std::string>& env = {});
  static ServerProcess* server;
};

// The built binary (ORVEX_BINARY in the environment, else <build>/orvex).
fs::path orvex_binary();
// The repository's resources folder.
fs::path resources_dir();

}  // namespace orvex::testing
