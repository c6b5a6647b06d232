#pragma once
// Refuses requests that do not come from this machine's own pages: a Host that is not a
// loopback name (DNS rebinding) and, for anything but GET/HEAD, an Origin of another site.
#include <optional>

#include "http/reply.h"
#include "http/request.h"

namespace orvex::app {

bool is_local_host(const std::string& host_header);
bool is_allowed_origin(const std::string& origin, int port);
std::optional<http::Reply> security_guard(const http::Request& request, int port);

}  // namespace orvex::app
