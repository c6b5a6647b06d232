/*
 * Runs one request through the guard, then the preview, then the mounts or routes, and turns
 * handler exceptions into JSON error answers. Only run_handler leaves the I/O thread and takes the
 * loop lock, so the other steps stay on the thread that read the request.
 */
#include "http/pipeline.h"

#include <iostream>

#include "core/json_io.h"
#include "core/text.h"
#include "http/http_error.h"
#include "http/io_thread.h"

namespace orvex::http {

// Decides by the request path, not by the reply's type, so an HTML page at a bare path like /page
// gets no headers; /App.JS matches after lowering.
bool wants_no_cache(const std::string& request_path) {
  const std::string lower = core::ascii_lower(request_path);
  for (const char* suffix : {".js", ".css", ".html", ".json"}) {
    if (core::ends_with(lower, suffix)) return true;
  }
  return false;
}

void add_no_cache_headers(Reply& reply) {
  reply.set_header("Cache-Control", "no-cache, no-store, must-revalidate, max-age=0");
  reply.set_header("Pragma", "no-cache");
  reply.set_header("Expires", "0");
}

Reply Pipeline::handle(Request& request) const {
  if (guard) {
    if (auto answer = guard(request)) return *answer;
  }
  if (preview) {
    if (auto answer = preview(request)) return *answer;
  }
  Reply reply = dispatch(request);
  // Applied only to what dispatch returns, so guard and preview answers never get the no-cache
  // headers.
  if (dev_mode && wants_no_cache(request.path())) add_no_cache_headers(reply);
  return reply;
}

Reply Pipeline::dispatch(Request& request) const {
  // A route whose path lies under a mount never answers.
  for (const StaticMount& mount : mounts) {
    // Mounts are tried in order and the first that covers the path wins.
    if (mount.covers(request.path())) return mount.serve(request);
  }
  Router::Match match = router.match(request.method(), request.path());
  switch (match.outcome) {
    case Router::Outcome::kFound:
      request.set_params(std::move(match.params));
      return run_handler(match, request);
    case Router::Outcome::kMethodNotAllowed: {
      Reply reply = Reply::detail(405, "Method Not Allowed");
      reply.set_header("Allow", core::join(match.allowed, ", "));
      return reply;
    }
    default:
      if (not_found) {
        if (auto page = not_found(request)) return *page;
      }
      return Reply::detail(404, "Not Found");
  }
}

Reply Pipeline::run_handler(const Router::Match& match, Request& request) const {
  // Called before the lock is taken; on an I/O thread its MustRunOnWorker leaves handle uncaught,
  // so the request can be run again on a worker.
  leave_io_thread();
  try {
    core::LoopTurn turn(*loop);
    if (route_check) {
      if (auto refusal = route_check(request, *match.pattern)) return *refusal;
    }
    return call_handler(*match.handler, *match.answers, request);
  } catch (const HttpError& error) {
    Json body = Json::object();
    body["detail"] = error.detail();
    return Reply::json(body, error.status());
  } catch (const std::exception& error) {
    std::cerr << "Error handling " << request.method() << " " << request.path() << ": " << error.what()
              << std::endl;
    return Reply::detail(500, "Internal Server Error");
  }
}

}  // namespace orvex::http
