#include "app/shell_routes.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>

namespace orvex::app {

using Json = core::Json;

namespace {

http::Reply get_server_session(context::AppContext& context) {
  Json body = Json::object();
  body["session_id"] = context.server_session_id;
  return http::Reply::json(body);
}

// Asks the operating system to end this process with the normal termination signal; the
// answer is formed afterwards, so the browser may or may not receive it.
http::Reply post_system_shutdown() {
  std::cout << "\n Shutdown requested via API" << std::endl;
  std::cout << "   Cleaning up and stopping server..." << std::endl;
  ::kill(::getpid(), SIGTERM);
  Json body = Json::object();
  body["success"] = true;
  body["message"] = "Server shutdown initiated";
  return http::Reply::json(body);
}

// The Quit button: ends the process at once, without an answer.
[[noreturn]] http::Reply post_shutdown() {
  std::cout << "\n🛑 Shutdown requested by user" << std::endl;
  std::cout << "Goodbye!\n" << std::endl;
  std::cout.flush();
  std::_Exit(0);
}

}  // namespace

void register_shell_routes(http::Router& router, context::AppContext& context) {
  router.get("/api/server-session", [&](http::Request&) { return get_server_session(context); });
  router.post("/api/system/shutdown", [](http::Request&) { return post_system_shutdown(); });
  router.post("/api/shutdown", [](http::Request&) -> http::Reply { post_shutdown(); });
}

}  // namespace orvex::app
