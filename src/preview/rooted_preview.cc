#include "preview/rooted_preview.h"

#include "core/fs_util.h"
#include "core/loop_lock.h"
#include "core/regex.h"
#include "core/text.h"
#include "http/pipeline.h"
#include "projects/project_config.h"
#include "projects/secret_paths.h"

namespace orvex::preview {

namespace {

// Paths a project's pages reach on their own origin: the API and the shared components.
constexpr const char* kPassedThrough[] = {"/api/", "/static/admin-panels/", "/static/components/"};

bool is_html(const fs::path& path) {
  const std::string name = core::ascii_lower(path.filename().string());
  return core::ends_with(name, ".htm") || core::ends_with(name, ".html");
}

bool is_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

http::Reply html_file(const fs::path& path) {
  return http::Reply::html(core::utf8_drop_invalid(core::read_text_file(path).value_or("")));
}

http::Reply no_build_page(context::AppContext& context, const std::string& dev_project, const fs::path& root) {
  // The heading reads the in-memory registry, which handlers change under the loop lock.
  core::LoopTurn turn(context.loop);
  return http::Reply::html("<!doctype html><h1>" + core::html_escape(projects::dev_project_for(context, dev_project)) +
                           "</h1>\n            <p>No build at <code>" + core::html_escape(root.string()) +
                           "</code>.</p>\n            <ol><li>npm install</li><li>npm run build first!</li>"
                           "<li>refresh</li></ol>");
}

std::string project_type_of(const context::AppContext& context, const std::string& dev_project) {
  auto blotter = core::read_json_file(context.data / dev_project / projects::kBlotterFileName);
  if (!blotter || !blotter->is_object() || !(*blotter)["project_type"].is_string()) return "";
  return (*blotter)["project_type"].get<std::string>();
}

std::optional<fs::path> landing_page(const fs::path& root, const std::string& project_type) {
  std::vector<std::string> candidates;
  if (project_type == "gallery") candidates = {"timeline/index.html"};
  if (project_type == "tutorial") candidates = {"location/white-room.html", "location/index.html"};
  for (const std::string& candidate : candidates) {
    if (is_file(root / candidate)) return root / candidate;
  }
  return std::nullopt;
}

// Keys, tokens and blotters stay private even when the project folder itself is the root.
bool is_secret(const context::AppContext& context, const fs::path& file) {
  const fs::path relative = file.lexically_relative(context.data);
  if (relative.empty() || *relative.begin() == "..") return false;
  return projects::is_secret_data_path(relative);
}

http::Reply missing_file(const context::AppContext& context) {
  const fs::path fallback = context.data_root / "index.html";
  if (is_file(fallback)) return html_file(fallback);
  return http::Reply::html("Not found", 404);
}

http::Reply answer_file(const context::AppContext& context, const fs::path& file) {
  if (is_secret(context, file)) return missing_file(context);
  if (is_html(file)) return html_file(file);
  return _file_response_no_cache(context, file);
}

}  // namespace

std::optional<std::string> preview_project_of(const std::string& host) {
  if (host.find(".localhost") == std::string::npos) return std::nullopt;
  static const core::Regex pattern(R"(^(?P<dev_project>[a-z0-9-]+)\.localhost(?::\d+)?$)");
  auto match = pattern.search(host);
  if (!match) return std::nullopt;
  return match->named("dev_project");
}

fs::path preview_root_for(const context::AppContext& context, const std::string& dev_project) {
  std::error_code error;
  const fs::path project_dir = context.data / dev_project;
  const fs::path trip = context.data / (dev_project + projects::kTripSuffix);
  if (fs::is_directory(trip, error)) return trip;
  if (fs::is_directory(project_dir / "source" / "dist", error)) return project_dir / "source" / "dist";
  if (fs::exists(project_dir / "source", error)) return project_dir / "source";
  return project_dir;
}

std::optional<fs::path> _safe(const fs::path& root, const std::string& relative) {
  return core::resolve_inside(root, relative);
}

http::Reply _file_response_no_cache(const context::AppContext& context, const fs::path& path) {
  http::Reply reply = http::Reply::send_file(path);
  if (context.settings.dev_mode) http::add_no_cache_headers(reply);
  return reply;
}

std::optional<http::Reply> rooted_preview(context::AppContext& context, const http::Request& request) {
  const auto dev_project = preview_project_of(request.host());
  if (!dev_project) return std::nullopt;
  for (const char* prefix : kPassedThrough) {
    if (core::starts_with(request.path(), prefix)) return std::nullopt;
  }
  const fs::path root = preview_root_for(context, *dev_project);
  std::error_code error;
  if (!fs::is_directory(root, error) || core::is_empty_dir(root)) return no_build_page(context, *dev_project, root);

  const std::string path = request.path().empty() ? "" : request.path().substr(1);
  if (path.empty() || path == "index.html") {
    if (auto landing = landing_page(root, project_type_of(context, *dev_project))) return answer_file(context, *landing);
  }
  auto wanted = _safe(root, path.empty() ? "index.html" : path);
  if (!wanted) return http::Reply::html("Not found", 404);
  if (fs::is_directory(*wanted, error)) wanted = *wanted / "index.html";
  if (!is_file(*wanted)) return missing_file(context);
  return answer_file(context, *wanted);
}

}  // namespace orvex::preview
