#pragma once
// An HTTP server of a test on a free loopback port, answering on its own thread with the
// routes set on `routes()` before start(). Stands for an outside host (an image host, a
// service) that the workbench or a client fetches from.
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace orvex::testing {

class LocalWebServer {
 public:
  LocalWebServer() = default;
  LocalWebServer(const LocalWebServer&) = delete;
  LocalWebServer& operator=(const LocalWebServer&) = delete;
  ~LocalWebServer() { stop(); }

  httplib::Server& routes() { return server_; }
  // Returns once the server accepts: a stop() before that would be missed and the
  // listening thread would never end.
  void start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void stop() {
    if (!thread_.joinable()) return;
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }
  // "http://<host>:<port><path>"; the host may be any name or numeric form of loopback.
  std::string url(const std::string& path, const std::string& host = "127.0.0.1") const {
    return "http://" + host + ":" + std::to_string(port_) + path;
  }
  // The allowed-hosts entry that names this server exactly.
  std::string host_entry() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace orvex::testing
