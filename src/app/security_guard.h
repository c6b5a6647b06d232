#pragma once
// Refuses requests that do not come from this machine's own pages: a Host that is not a
// loopback name (DNS rebinding); for anything but GET/HEAD, a request from another site; a
// request of a project's preview (its host or its origin) that reaches beyond that project,
// reads included; and an answer carrying a secret for any page but the workbench's own.
#include <optional>
#include <string>

#include "http/reply.h"
#include "http/request.h"

namespace orvex::app {

bool is_local_host(const std::string& host_header);
bool is_allowed_origin(const std::string& origin, int port);

// What the guard looks at in a request.
struct GuardInput {
  std::string method;
  std::string host;
  std::string path;  // percent-decoded
  std::string origin;
  std::string sec_fetch_site;
};

// The text of the 403 answer for a request the guard refuses, or nullopt to let it pass.
std::optional<std::string> guard_refusal(const GuardInput& input, int port);

std::optional<http::Reply> security_guard(const http::Request& request, int port);

}  // namespace orvex::app
