/*
 * Test helpers that run the workbench binary as a child process and talk to it over HTTP.
 * ServerProcess forks the binary into its own process group with a temporary HOME, sends its
 * stdout and stderr to a log file, and treats the output as its status channel: start-up waits for
 * the "Press Ctrl+C" line, and a "Server error:" line means a retry. running() reaps the child and
 * records its exit status, which wait_exit and stop depend on. ServerTest keeps one ServerProcess
 * per suite in a static pointer.
 */
#include "support/server_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

namespace orvex::testing {

TempDir::TempDir() {
  std::random_device random;
  fs::path base = fs::temp_directory_path();
  // create_directory returns false when the name already exists, so a clash just draws another
  // random name; after 100 clashes the constructor throws.
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = base / ("orvex-test-" + std::to_string(random()));
    if (fs::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code error;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, error);
}

int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose; getsockname then reports the chosen port, which is released
  // again by close, so it is only known to be free at that moment.
  address.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  int port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

fs::path orvex_binary() {
  if (const char* binary = std::getenv("ORVEX_BINARY"); binary && *binary) return binary;
  return fs::path(ORVEX_BUILD_DIR) / "orvex";
}

fs::path resources_dir() { return fs::path(ORVEX_SOURCE_DIR) / "resources"; }

ServerProcess::ServerProcess() : log_path_(home_.path() / "server-output.log") {}

ServerProcess::~ServerProcess() { stop(); }

bool ServerProcess::start() {
  // Another test may take the free port first; then the bind fails and we try again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!launch()) return false;
    // A "Server error:" line (such as a failed bind) counts as a failed start even though the
    // start-up line appeared.
    if (output().find("Server error:") == std::string::npos) return true;
    stop();
    // With an explicit PORT every attempt would reuse the same port, so retrying cannot help.
    if (env_.count("PORT")) return false;
  }
  return false;
}

bool ServerProcess::launch() {
  port_ = env_.count("PORT") ? std::atoi(env_["PORT"].c_str()) : free_port();
  std::map<std::string, std::string> env = env_;
  // emplace leaves existing keys alone, so values passed to set_env win over these defaults.
  env.emplace("PORT", std::to_string(port_));
  env.emplace("HOME", home_.path().string());
  env.emplace("BROWSER", "true");
  pid_ = ::fork();
  if (pid_ == 0) {
    ::setpgid(0, 0);
    // O_TRUNC gives each launch a fresh log, so output() sees only this attempt's lines.
    int out = ::open(log_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(out, 2);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    ::chdir(home_.path().c_str());
    const std::string binary = orvex_binary().string();
    ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // "Press Ctrl+C" ends the start-up, also when the server was slow to answer.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(25);
  while (std::chrono::steady_clock::now() < deadline) {
    if (output().find("   Press Ctrl+C to stop") != std::string::npos) return true;
    if (!running()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool ServerProcess::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // WNOHANG returns 0 while the child is still alive; that, and any other value, counts as
  // running.
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
  // A death by signal maps to 128 plus the signal number, so SIGTERM (15) gives 143.
  exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Clearing pid_ keeps later calls from waiting on a process that has already been reaped.
  pid_ = -1;
  return false;
}

int ServerProcess::wait_exit(int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (running()) {
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return exit_status_;
}

bool ServerProcess::interrupt() { return pid_ > 0 && ::kill(pid_, SIGINT) == 0; }

void ServerProcess::stop() {
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGTERM);
  // pid_ is still positive only when the child survived the 3000 ms grace period, and then the
  // whole group is killed and reaped with a blocking wait.
  if (wait_exit(3000) == -1 && pid_ > 0) {
    ::kill(-pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  pid_ = -1;
}

std::string ServerProcess::output() {
  std::ifstream in(log_path_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool ServerProcess::wait_for_output(const std::string& text, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (output().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::unique_ptr<httplib::Client> ServerProcess::client() const {
  auto client = std::make_unique<httplib::Client>("127.0.0.1", port_);
  client->set_connection_timeout(5);
  client->set_read_timeout(60);
  client->set_default_headers({{"Host", "localhost:" + std::to_string(port_)}});
  return client;
}

ServerProcess* ServerTest::server = nullptr;

void ServerTest::start_server(const std::map<std::string, std::string>& env) {
  server = new ServerProcess();
  for (const auto& [name, value] : env) server->set_env(name, value);
  // On failure the message includes the server's full output.
  ASSERT_TRUE(server->start()) << server->output();
}

void ServerTest::TearDownTestSuite() {
  // Deleting the server stops it through ~ServerProcess.
  delete server;
  server = nullptr;
}

}  // namespace orvex::testing
