#include "app/project_check.h"

#include <string_view>

#include "core/fs_util.h"
#include "core/text.h"

namespace orvex::app {

namespace {

// The path parameters that name a project.
constexpr const char* kProjectParams[] = {"dev_project", "pid"};

// Routes ("<method> <pattern>") whose handlers answer a name with no folder at all 404 in
// the answer form and words of their own group, or show a page that says so; they keep
// that answer. A system folder (a trip folder, the universe) is refused here for every
// route, since their handlers may take it for a project.
constexpr std::string_view kOwnAnswer[] = {
    "POST /api/dashboard/project/{dev_project}/access",
    "POST /api/html-builder/{dev_project}/export-static",
    "GET /api/project/{dev_project}",
    "POST /api/project/{dev_project}/admin-panels/add",
    "POST /api/project/{dev_project}/admin-panels/remove",
    "POST /api/project/{dev_project}/build",
    "POST /api/project/{dev_project}/build-and-update",
    "POST /api/project/{dev_project}/deploy",
    "POST /api/project/{dev_project}/dropbox/disconnect",
    "GET /api/project/{dev_project}/dropbox/token",
    "GET /api/project/{dev_project}/edit-token-status",
    "GET /api/project/{dev_project}/folder-sizes",
    "GET /api/project/{dev_project}/ftp-credentials/{env}",
    "POST /api/project/{dev_project}/ftp-credentials/{env}",
    "GET /api/project/{dev_project}/ftp-password-status/{env}",
    "POST /api/project/{dev_project}/generate-edit-token",
    "GET /api/project/{dev_project}/images/list",
    "POST /api/project/{dev_project}/images/track",
    "POST /api/project/{dev_project}/module/{module_id}/disable",
    "POST /api/project/{dev_project}/module/{module_id}/enable",
    "POST /api/project/{dev_project}/publish/{env}",
    "DELETE /api/project/{dev_project}/remove",
    "POST /api/project/{dev_project}/restore",
    "GET /api/project/{dev_project}/seo-analysis",
    "POST /api/project/{dev_project}/sftp-public-key/{env}",
    "POST /api/project/{dev_project}/switch",
    "POST /api/project/{dev_project}/update-breakpoints",
    "POST /api/project/{dev_project}/update-meta-tags",
    "POST /api/project/{dev_project}/update-social-tags",
    "POST /api/project/{pid}/backup-via-api",
    "DELETE /api/tutorial/{dev_project}/background/remove",
    "PUT /api/tutorial/{dev_project}/background/update",
    "GET /api/tutorial/{dev_project}/data",
    "POST /api/tutorial/{dev_project}/dropbox/disconnect",
    "GET /api/tutorial/{dev_project}/dropbox/status",
    "GET /api/tutorial/{dev_project}/nodes",
    "PUT /api/tutorial/{dev_project}/nodes/{node_id}",
    "DELETE /api/tutorial/{dev_project}/nodes/{node_id}/connections/{target_node_id}",
    "POST /api/tutorial/{dev_project}/save",
    "GET /auth/dropbox/start/{dev_project}",
    "GET /dashboard/project/{dev_project}",
    "GET /project/{dev_project}",
};

bool is_listed(const std::string& method, const std::string& pattern) {
  const std::string route = (method == "HEAD" ? std::string("GET") : method) + " " + pattern;
  for (const std::string_view listed : kOwnAnswer) {
    if (route == listed) return true;
  }
  return false;
}

// Folders the system keeps beside the projects: hidden ones, the waypoint universe, and the
// trip folder of a project.
bool is_system_folder(const std::filesystem::path& data, const std::string& name) {
  if (name.front() == '.' || name == "waypoint-universe") return true;
  constexpr std::string_view kTrip = "_trip";
  if (name.size() <= kTrip.size() || !core::ends_with(name, kTrip)) return false;
  std::error_code error;
  return std::filesystem::is_directory(data / name.substr(0, name.size() - kTrip.size()), error);
}

}  // namespace

std::optional<http::Reply> project_route_check(const std::filesystem::path& data, const http::Request& request,
                                               const std::string& pattern) {
  for (const char* param : kProjectParams) {
    if (pattern.find(std::string("{") + param + "}") == std::string::npos) continue;
    const std::string& name = request.param(param);
    // A name that is not one plain folder name gets the handler's own 400.
    if (!core::is_plain_name(name)) return std::nullopt;
    std::error_code error;
    const std::filesystem::path folder = data / name;
    if (std::filesystem::is_directory(folder, error) && !is_system_folder(data, name)) continue;
    const bool nothing_there = !std::filesystem::exists(std::filesystem::symlink_status(folder, error));
    if (nothing_there && is_listed(request.method(), pattern)) continue;
    return http::Reply::detail(404, "Project not found");
  }
  return std::nullopt;
}

}  // namespace orvex::app
