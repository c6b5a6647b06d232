#include "app/security_guard.h"

#include "core/regex.h"
#include "core/text.h"

namespace orvex::app {

namespace {

const core::Regex& local_host_pattern() {
  // localhost, 127.0.0.1, [::1] or <label>.localhost, each with an optional port.
  static const core::Regex pattern(
      R"(^(localhost|127\.0\.0\.1|\[::1\]|[a-z0-9_-]+(\.[a-z0-9_-]+)*\.localhost)(:\d+)?$)",
      core::Regex::kIgnoreCase);
  return pattern;
}

}  // namespace

bool is_local_host(const std::string& host_header) {
  return local_host_pattern().full_match(host_header);
}

bool is_allowed_origin(const std::string& origin, int port) {
  const std::string prefix = "http://";
  if (!core::starts_with(origin, prefix)) return false;
  const std::string host = origin.substr(prefix.size());
  const std::string suffix = ":" + std::to_string(port);
  return core::ends_with(host, suffix) && is_local_host(host);
}

std::optional<http::Reply> security_guard(const http::Request& request, int port) {
  if (!is_local_host(request.host())) return http::Reply::detail(403, "Forbidden host");
  const std::string& method = request.method();
  if (method == "GET" || method == "HEAD") return std::nullopt;
  const std::string origin = request.header("Origin");
  if (!origin.empty() && !is_allowed_origin(origin, port)) {
    return http::Reply::detail(403, "Cross-origin request refused");
  }
  return std::nullopt;
}

}  // namespace orvex::app
