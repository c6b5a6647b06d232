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
                                            "/api/tutorial/", "/api/html-builder/",      "/project/",
                                            "/dashboard/project/", "/files/"};

// Answers that carry a secret of the project (tokens, edit tokens, credentials, archives):
// "/api/project/<p>/<one of these>...". Only the workbench's own pages get them.
constexpr const char* kSecretAnswers[] = {"dropbox/token", "get-edit-token", "generate-edit-token", "download",
                                          "ftp-credentials/", "backup-file/"};

// Endpoints that name no project but take it from the preview host they are sent to.
constexpr const char* kHostProjectPaths[] = {"/api/html-builder/save", "/api/html-builder/save-pages",
                                             "/api/html-builder/export-pages"};

// Project-less reads that the admin panels of a project's page make.
constexpr const char* kPanelReads[] = {"/api/validation/run"};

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

// "zeta" for "zeta.localhost"; nothing for the workbench's own names.
std::optional<std::string> preview_label_of(const std::string& host) {
  if (is_workbench_host(host)) return std::nullopt;
  return host.substr(0, host.size() - std::string(".localhost").size());
}

// The project a path acts on: the segment after one of the prefixes, when more follows.
// A trip folder under /files/ belongs to its project.
std::optional<std::string> project_in_path(const std::string& path) {
  for (const char* prefix : kProjectPrefixes) {
    if (!core::starts_with(path, prefix)) continue;
    const std::string rest = path.substr(std::string(prefix).size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string::npos || slash == 0) continue;
    std::string project = rest.substr(0, slash);
    if (std::string_view(prefix) == "/files/" && core::ends_with(project, "_trip")) project.resize(project.size() - 5);
    return project;
  }
  return std::nullopt;
}

bool carries_secret(const std::string& path) {
  constexpr std::string_view kPrefix = "/api/project/";
  if (!core::starts_with(path, kPrefix)) return false;
  const std::size_t slash = path.find('/', kPrefix.size());
  if (slash == std::string::npos) return false;
  const std::string rest = path.substr(slash + 1);
  for (const char* answer : kSecretAnswers) {
    const std::string_view name = answer;
    if (name.back() == '/' ? core::starts_with(rest, name) || rest == name.substr(0, name.size() - 1)
                           : rest == name || core::starts_with(rest, std::string(name) + "/")) {
      return true;
    }
  }
  return false;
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

bool is_any_of(const std::string& path, const auto& paths) {
  for (const char* candidate : paths) {
    if (path == candidate || path == std::string(candidate) + "/") return true;
  }
  return false;
}

bool is_reading(const GuardInput& input) { return input.method == "GET" || input.method == "HEAD"; }

// A request made by a project's page, sent to its preview host or carrying its origin, may
// reach only that project: paths that name it (/api/project/<label>/..., /api/gallery/<label>/...,
// /project/<label>, /files/<label>/...), its own preview files, the shared static files, the
// endpoints that take the project from its host name (the page builder's saves) and the
// panels' validation read; never a shutdown, a workbench-wide endpoint, another project,
// or an answer that carries a secret.
bool preview_may_reach(const std::string& label, const GuardInput& input) {
  const std::string& path = input.path;
  const bool reading = is_reading(input);
  const bool own_host = host_without_port(input.host) == label + ".localhost";
  // On its own host everything but the API is the preview's own files (or shared ones),
  // which the preview resolves inside the project's root, ".." included.
  if (own_host && !core::starts_with(path, "/api/")) return reading;
  if (has_dot_segment(path) || is_any_of(path, kShutdownPaths)) return false;
  if (starts_with_any(path, kWorkbenchWidePrefixes) || carries_secret(path)) return false;
  if (const auto project = project_in_path(path)) return *project == label;
  if (core::starts_with(path, "/static/")) return reading;
  if (own_host && is_any_of(path, kHostProjectPaths)) return true;
  return reading && is_any_of(path, kPanelReads);
}

// The preview a request comes from: the label of its preview host and of its preview origin.
// Two different labels make "" (no project may be reached).
std::optional<std::string> requesting_preview(const GuardInput& input) {
  // Only a one-label name is a preview host; longer names under .localhost are served by
  // the workbench (a live site's own name, say) and judged by their origin.
  auto from_host = preview_label_of(host_without_port(input.host));
  if (from_host && from_host->find('.') != std::string::npos) from_host.reset();
  const auto from_origin = input.origin.empty() ? std::nullopt : preview_label_of(origin_host(input.origin));
  if (from_host && from_origin && *from_host != *from_origin) return std::string();
  return from_host ? from_host : from_origin;
}

// Without Origin, fetch metadata tells a request of another page of this machine (a
// preview's image or link) from the workbench's own and from the user's address bar.
bool from_another_page(const GuardInput& input) {
  const std::string site = lower(input.sec_fetch_site);
  return site == "same-site" || site == "cross-site";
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
  const bool reading = is_reading(input);
  if (!input.origin.empty() && !is_allowed_origin(input.origin, port)) {
    // A foreign page cannot read an answer, but it could still make one with a secret.
    if (!reading || carries_secret(input.path)) return "Cross-origin request refused";
    return std::nullopt;
  }
  if (input.origin.empty() && lower(input.sec_fetch_site) == "cross-site" && !reading) {
    return "Cross-origin request refused";
  }
  if (const auto label = requesting_preview(input)) {
    if (preview_may_reach(*label, input)) return std::nullopt;
    return reading ? "A project's preview may only read that project"
                   : "A project's preview may only change that project";
  }
  if (input.origin.empty() && carries_secret(input.path) && from_another_page(input)) {
    return "Cross-origin request refused";
  }
  return std::nullopt;
}

std::optional<http::Reply> security_guard(const http::Request& request, int port) {
  const GuardInput input{request.method(), request.host(), request.path(), request.header("Origin"),
                         request.header("Sec-Fetch-Site")};
  if (auto refusal = guard_refusal(input, port)) return http::Reply::detail(403, *refusal);
  return std::nullopt;
}

}  // namespace orvex::app
