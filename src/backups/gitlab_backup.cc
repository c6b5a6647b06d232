// The keyless GitLab backup: makes sure a private repository named after the project
// exists in the configured namespace, with the administrator's service token. The token
// is only ever sent to GitLab; it never reaches an answer or the console.
#include <iostream>

#include "backups/backup_history.h"
#include "backups/backup_manager.h"
#include "core/text.h"
#include "net/form_encoding.h"
#include "net/http_client.h"
#include "projects/project_config.h"

namespace orvex::backups {

namespace {

// Kept apart from std::exception on purpose, so only a handler that names this type catches it,
// and the status can be looked at before any other failure.
struct HttpStatusError {
  long status;
  std::string reason;
};

// Any status of 400 or above throws before the body is read. A lower status must carry JSON, or
// the runtime_error ends as "Failed to create repo: …".
Json parse_answer(const net::Response& answer) {
  if (answer.status >= 400) throw HttpStatusError{answer.status, answer.reason};
  std::string error;
  auto parsed = core::parse_json(answer.body, &error);
  if (!parsed) throw std::runtime_error("GitLab answered something that is not JSON: " + error);
  return *parsed;
}

// Takes the first array entry whose path or full_path equals the wanted text. Example: wanted
// "team" skips {id 5, path "team-a"} and matches {id 9, path "team", full_path "group/team"},
// giving 9. A non-array answer or no match gives nullopt.
std::optional<Json> find_namespace_id(const Json& namespaces, const std::string& wanted) {
  if (!namespaces.is_array()) return std::nullopt;
  for (const Json& entry : namespaces) {
    if (!entry.is_object()) continue;
    if (entry.value("path", Json()) == wanted || entry.value("full_path", Json()) == wanted) return entry["id"];
  }
  return std::nullopt;
}

// Falls back when the key is missing or holds no string, so a numeric token reads as "" and is
// reported as not configured.
std::string text_or(const Json& object, const char* name, const std::string& fallback) {
  return object.contains(name) && object[name].is_string() ? object[name].get<std::string>() : fallback;
}

// The administrator's service file names the GitLab host, so a GitLab on the local network
// is reachable; no redirect is followed, so the token goes to that host only.
net::Response gitlab_call(const std::string& method, const std::string& url, const net::Headers& headers,
                          const std::string& body, long timeout_seconds) {
  return net::fetch({.method = method, .url = url, .headers = headers, .body = body,
                     .timeout_seconds = timeout_seconds, .reach = net::Reach::kConfiguredService});
}

}  // namespace

// {success, repo_id, repo_url} or {success: true, repo_id: null, message} when GitLab
// refuses with 400 (the repository is taken to exist), or {success: false, error}.
Json _create_or_get_gitlab_repo(const std::string& base, const std::string& namespace_path,
                                const std::string& token, const std::string& repository) {
  // The GET and the POST share these headers, so both carry the token.
  const net::Headers headers = {{"PRIVATE-TOKEN", token}, {"Accept", "application/json"}};
  try {
    const Json namespaces =
        parse_answer(gitlab_call("GET", base + "/api/v4/namespaces?search=" + net::form_encode_value(namespace_path),
                                headers, "", 20));
    // The search is fuzzy, so the answer is filtered again for an exact path.
    const std::optional<Json> namespace_id = find_namespace_id(namespaces, namespace_path);
    if (!namespace_id) return Json{{"success", false}, {"error", "GitLab namespace not found: " + namespace_path}};
    std::cout << "🔗 POST " << base << "/api/v4/projects (namespace_id=" << namespace_id->dump()
              << ", name=" << repository << ")" << std::endl;
    const Json body = {{"name", repository}, {"path", repository}, {"namespace_id", *namespace_id},
                       {"visibility", "private"}};
    // The content type goes on a copy, so the namespace lookup above is sent without one.
    net::Headers post_headers = headers;
    post_headers.emplace_back("Content-Type", "application/json");
    const Json created = parse_answer(gitlab_call("POST", base + "/api/v4/projects", post_headers, body.dump(), 30));
    // A missing id or web_url gives null rather than a failure.
    return Json{{"success", true}, {"repo_id", created.value("id", Json())}, {"repo_url", created.value("web_url", Json())}};
  } catch (const HttpStatusError& error) {
    // A 400 from either call lands here, including the namespace lookup, so both count as "may
    // already exist" with a null repo_id.
    if (error.status == 400) return Json{{"success", true}, {"repo_id", nullptr}, {"message", "Project may already exist"}};
    return Json{{"success", false}, {"error", "HTTP Error " + std::to_string(error.status) + ": " + error.reason}};
  } catch (const std::exception& error) {
    return Json{{"success", false}, {"error", std::string("Failed to create repo: ") + error.what()}};
  }
}

// A missing file is silent. A file that cannot be read, or that holds no object, is printed and
// also gives nullopt, so callers see the same "not configured" in both cases.
std::optional<Json> BackupExportManager::_load_gitlab_config() const {
  const fs::path path = root_dir / ".orvex" / "security" / "gitlab_service.json";
  if (!fs::exists(path)) return std::nullopt;
  std::string error;
  auto config = core::read_json_file(path, &error);
  if (config && !config->is_object()) error = "the file does not hold a JSON object";
  if (!config || !config->is_object()) {
    std::cout << "Error loading GitLab config: " << error << std::endl;
    return std::nullopt;
  }
  (*config)["_path"] = path.string();
  return config;
}

namespace {

// A missing or unreadable blotter gives an empty object, which the caller reports as "Project data
// not found".
Json project_data_from_disk(const fs::path& project_dir) {
  const fs::path path = project_dir / projects::kBlotterFileName;
  if (!fs::exists(path)) return Json::object();
  std::string error;
  auto blotter = core::read_json_file(path, &error);
  if (!blotter) {
    std::cout << "Error loading project data: " << error << std::endl;
    return Json::object();
  }
  return *blotter;
}

}  // namespace

Json BackupExportManager::backup_to_gitlab(const std::string& dev_project, std::optional<Json> project_data) {
  try {
    const std::optional<Json> config = _load_gitlab_config();
    if (!config) return Json{{"success", false}, {"error", "GitLab service not configured"}};
    // Data passed in wins over the blotter on disk. Only its presence is checked here.
    const Json data = project_data ? *project_data : project_data_from_disk(data_dir / dev_project);
    if (!data.is_object() || data.empty()) return Json{{"success", false}, {"error", "Project data not found"}};
    // Checks run in order: configuration, data, then token. No call reaches GitLab until all of
    // them pass.
    const std::string host = text_or(*config, "host", gitlab_default_host);
    const std::string namespace_path = text_or(*config, "namespace", "default");
    const std::string token = text_or(*config, "token", "");
    if (token.empty()) return Json{{"success", false}, {"error", "GitLab token not configured"}};
    const std::string base = core::starts_with(host, "http") ? host : "https://" + host;
    Json repo = _create_or_get_gitlab_repo(base, namespace_path, token, dev_project);
    // Success is only passed on. The URL is built from the configured base, namespace and project,
    // not from GitLab's web_url, and files_uploaded is always 0.
    if (!repo["success"].get<bool>()) return repo;
    return Json{{"success", true}, {"repo_url", base + "/" + namespace_path + "/" + dev_project}, {"files_uploaded", 0}};
  } catch (const std::exception& error) {
    return Json{{"success", false}, {"error", std::string("Backup failed: ") + error.what()}};
  }
}

}  // namespace orvex::backups
