#include "app/security_guard.h"

#include <vector>

#include "core/text.h"

namespace orvex::app {

namespace {

// A host label of a preview name: letters, digits, '-' and '_'.
bool is_label(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    const char l = static_cast<char>(c | 0x20);
    if (!((l >= 'a' && l <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) return false;
  }
  return true;
}

bool is_digits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// localhost, 127.0.0.1, [::1] or <label>(.<label>)*.localhost, in any letter case.
bool is_local_name(std::string_view name) {
  const std::string lowered = core::ascii_lower(std::string(name));
  if (lowered == "localhost" || lowered == "127.0.0.1" || lowered == "[::1]") return true;
  constexpr std::string_view kSuffix = ".localhost";
  if (lowered.size() <= kSuffix.size() || !core::ends_with(lowered, kSuffix)) return false;
  for (const std::string& label : core::split(lowered.substr(0, lowered.size() - kSuffix.size()), '.')) {
    if (!is_label(label)) return false;
  }
  return true;
}

// Endpoints that end the process: never reachable from a project's page.
constexpr const char* kShutdownPaths[] = {"/api/shutdown", "/api/system/shutdown"};

// Endpoints that act on the whole workbench (system files, trash, utilities, tester) rather
// than on one project, so no project's page needs them.
constexpr const char* kWorkbenchWidePrefixes[] = {"/api/orvex/", "/api/utilities/", "/api/trash/", "/api/tester/",
                                                  "/api/system/"};

// Path prefixes followed by the project a request acts on: "/api/project/<p>/...".
constexpr const char* kProjectPrefixes[] = {"/api/project/",  "/api/dashboard/project/", "/api/gallery/",
                                            "/api/tutorial/", "/api/html-builder/",      "/project/"};

std::string lower(std::string text) { return core::ascii_lower(text); }

// The host part of an allowed origin ("http://zeta.localhost:9847" gives "zeta.localhost").
std::string origin_host(const std::string& origin) {
  const std::string rest = origin.substr(std::string("http://").size());
  return lower(rest.substr(0, rest.rfind(':')));
}

std::string host_without_port(const std::string& host) {
  if (!host.empty() && host[0] == '[') return lower(host.substr(0, host.find(']') + 1));
  return lower(host.substr(0, host.rfind(':')));
}

bool is_workbench_host(const std::string& host) {
  return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

// The project a path acts on: the segment after one of the prefixes, when more follows.
std::optional<std::string> project_in_path(const std::string& path) {
  for (const char* prefix : kProjectPrefixes) {
    if (!core::starts_with(path, prefix)) continue;
    const std::string rest = path.substr(std::string(prefix).size());
    const std::size_t slash = rest.find('/');
    if (slash != std::string::npos && slash > 0) return rest.substr(0, slash);
  }
  return std::nullopt;
}

bool has_dot_segment(const std::string& path) {
  for (const std::string& segment : core::split(path, '/')) {
    if (segment == "." || segment == "..") return true;
  }
  return false;
}

bool starts_with_any(const std::string& path, const auto& prefixes) {
  for (const char* prefix : prefixes) {
    if (core::starts_with(path, prefix)) return true;
  }
  return false;
}

// A page on a project's preview host (origin "<label>.localhost") may change only that
// project. The preview passes a request on its own host to the API only for the API paths
// (and the shared component files), so a request of the project's own pages is one that
//   - names that same project in its path (/api/project/<label>/..., /api/gallery/<label>/...,
//     /api/tutorial/<label>/..., /project/<label>/...), wherever it is sent; or
//   - names no project and is sent to the project's own host under /api/, where the
//     endpoint takes the project from the host name (the page builder's saves);
// and never a shutdown or a workbench-wide endpoint.
bool preview_may_change(const std::string& label, const GuardInput& input) {
  const std::string& path = input.path;
  if (has_dot_segment(path)) return false;
  for (const char* shutdown : kShutdownPaths) {
    if (path == shutdown || path == std::string(shutdown) + "/") return false;
  }
  if (starts_with_any(path, kWorkbenchWidePrefixes)) return false;
  if (const auto project = project_in_path(path)) return *project == label;
  const bool own_host = host_without_port(input.host) == label + ".localhost";
  return own_host && core::starts_with(path, "/api/");
}

}  // namespace

bool is_local_host(const std::string& host_header) {
  // The name, then an optional ":<digits>" port (after the brackets of [::1]).
  const std::string_view host = host_header;
  const std::size_t name_end = !host.empty() && host[0] == '[' ? host.find(']') : host.find(':');
  if (name_end == std::string_view::npos) return host.empty() || host[0] != '[' ? is_local_name(host) : false;
  const std::size_t port_start = host[0] == '[' ? name_end + 1 : name_end;
  const std::string_view port = host.substr(port_start);
  if (!port.empty() && (port[0] != ':' || !is_digits(port.substr(1)))) return false;
  return is_local_name(host.substr(0, port_start));
}

bool is_allowed_origin(const std::string& origin, int port) {
  const std::string prefix = "http://";
  if (!core::starts_with(origin, prefix)) return false;
  const std::string host = origin.substr(prefix.size());
  const std::string suffix = ":" + std::to_string(port);
  return core::ends_with(host, suffix) && is_local_host(host);
}

std::optional<std::string> guard_refusal(const GuardInput& input, int port) {
  if (!is_local_host(input.host)) return "Forbidden host";
  if (input.method == "GET" || input.method == "HEAD") return std::nullopt;
  if (input.origin.empty()) {
    // Browsers that leave out Origin still say where a request comes from.
    if (lower(input.sec_fetch_site) == "cross-site") return "Cross-origin request refused";
    return std::nullopt;
  }
  if (!is_allowed_origin(input.origin, port)) return "Cross-origin request refused";
  const std::string host = origin_host(input.origin);
  if (is_workbench_host(host)) return std::nullopt;
  const std::string label = host.substr(0, host.size() - std::string(".localhost").size());
  if (!preview_may_change(label, input)) return "A project's preview may only change that project";
  return std::nullopt;
}

std::optional<http::Reply> security_guard(const http::Request& request, int port) {
  const GuardInput input{request.method(), request.host(), request.path(), request.header("Origin"),
                         request.header("Sec-Fetch-Site")};
  if (auto refusal = guard_refusal(input, port)) return http::Reply::detail(403, *refusal);
  return std::nullopt;
}

}  // namespace orvex::app
