#pragma once
// The request pipeline, outermost first: the security guard, the preview, then (inside the
// no-cache wrapper) the static mounts and the routes. Mounts and the preview only read
// files and run without the loop lock; route handlers run one at a time under it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/loop_lock.h"
#include "http/reply.h"
#include "http/request.h"
#include "http/router.h"
#include "http/static_mount.h"

namespace orvex::http {

// A middleware answers the request itself or returns nullopt to pass it on.
using Middleware = std::function<std::optional<Reply>(Request&)>;

// Runs before a matched route's handler, under the loop lock: an answer ends the request.
using RouteCheck = std::function<std::optional<Reply>(const Request& request, const std::string& pattern)>;

struct Pipeline {
  Middleware guard;
  Middleware preview;
  RouteCheck route_check;
  // What an unknown address answers when it is not the JSON 404 (a browser's page).
  Middleware not_found;
  bool dev_mode = false;
  std::vector<StaticMount> mounts;
  Router router;
  core::LoopLock* loop = nullptr;

  Reply handle(Request& request) const;

 private:
  Reply dispatch(Request& request) const;
  Reply run_handler(const Router::Match& match, Request& request) const;
};

// The no-cache headers of development mode for scripts, styles, pages and JSON.
void add_no_cache_headers(Reply& reply);
bool wants_no_cache(const std::string& request_path);

// Limits of the engine; the defaults are the workbench's.
struct ServerLimits {
  std::size_t body_limit = 512ull * 1024 * 1024;  // larger bodies are answered 413
  std::size_t header_limit = 16 * 1024;           // larger request heads are answered 431
  int header_timeout_seconds = 10;                // to finish a request head once begun
  int idle_timeout_seconds = 120;                 // a kept-alive connection with no request
  int io_threads = 1;
  int workers = 16;                               // for handlers and streamed bodies
};

// An HTTP server running the pipeline: a few I/O threads read and write every connection
// without blocking; route handlers run on workers. serve() blocks until stop().
class HttpServer {
 public:
  explicit HttpServer(const Pipeline& pipeline, ServerLimits limits = {});
  ~HttpServer();
  // Binds the listening socket; false (and `error`) when the address cannot be taken.
  bool bind(const std::string& host, int port, std::string* error);
  // Serves on the bound socket until stop(); false when it stopped with an error.
  bool serve(std::string* error);
  void stop();

 private:
  struct Engine;
  std::unique_ptr<Engine> engine_;
};

}  // namespace orvex::http
