#include "preview/rooted_preview.h"

#include <sys/stat.h>

#include "core/fs_util.h"
#include "core/loop_lock.h"
#include "core/text.h"
#include "http/io_thread.h"
#include "http/open_file.h"
#include "http/pipeline.h"
#include "preview/live_reload.h"
#include "preview/preview_sites.h"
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
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

http::Reply html_file(const fs::path& path) {
  return http::Reply::html(core::utf8_drop_invalid(core::read_text_file(path).value_or("")));
}

http::Reply no_build_page(context::AppContext& context, const std::string& dev_project, const fs::path& root) {
  // The heading reads the in-memory registry, which handlers change under the loop lock.
  http::leave_io_thread();
  core::LoopTurn turn(context.loop);
  return http::Reply::html("<!doctype html><h1>" + core::html_escape(projects::dev_project_for(context, dev_project)) +
                           "</h1>\n            <p>No build at <code>" + core::html_escape(root.string()) +
                           "</code>.</p>\n            <ol><li>npm install</li><li>npm run build first!</li>"
                           "<li>refresh</li></ol>");
}

std::optional<fs::path> landing_page(const fs::path& root, const std::string& project_type) {
  std::vector<std::string> candidates;
  if (project_type == "gallery") candidates = {"timeline/index.html"};
  if (project_type == "tutorial") candidates = {"location/white-room.html", "location/index.html"};
  for (const std::string& candidate : candidates) {
    if (auto page = resolve_in_root(root, candidate); page && is_file(*page)) return page;
  }
  return std::nullopt;
}

// Keys, tokens and blotters stay private even when the project folder itself is the root.
// Both sides are canonical, so a data folder reached through a link changes nothing.
bool is_secret(const fs::path& canonical_data, const fs::path& file) {
  const fs::path relative = file.lexically_relative(canonical_data);
  if (relative.empty() || *relative.begin() == "..") return false;
  return projects::is_unserved_data_path(relative);
}

http::Reply missing_file(const context::AppContext& context) {
  const fs::path fallback = context.data_root / "index.html";
  if (is_file(fallback)) return html_file(fallback);
  return http::Reply::html("Not found", 404);
}

// `opened`, when given, is `file` already open.
http::Reply answer_file(const context::AppContext& context, const PreviewSites& sites, const Site& site,
                        const std::string& dev_project, const fs::path& file,
                        const std::shared_ptr<http::OpenFile>& opened = nullptr) {
  if (is_secret(sites.canonical_data(), file)) return missing_file(context);
  if (!is_html(file)) {
    http::Reply reply = _file_response_no_cache(context, file);
    reply.opened = opened;
    return reply;
  }
  http::Reply page = opened ? http::Reply::html(core::utf8_drop_invalid(opened->read_all().value_or(""))) : html_file(file);
  if (site.live_reload) page.body = with_live_reload(std::move(page.body), dev_project);
  return page;
}

// A relative name without empty, "." or ".." parts: below the root it names one file.
bool is_plain_relative(const std::string& relative) {
  if (relative.empty() || relative.find('\0') != std::string::npos) return false;
  for (const std::string& part : core::split(relative, '/')) {
    if (part.empty() || part == "." || part == "..") return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> preview_project_of(const std::string& host) {
  // "<dev_project>.localhost" with an optional ":<digits>" port; the name is one label of
  // lower-case letters, digits and '-'.
  constexpr std::string_view kSuffix = ".localhost";
  const std::size_t dot = host.find(kSuffix);
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  const std::string_view label = std::string_view(host).substr(0, dot);
  for (const char c : label) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return std::nullopt;
  }
  const std::string_view port = std::string_view(host).substr(dot + kSuffix.size());
  if (!port.empty()) {
    if (port.size() < 2 || port[0] != ':') return std::nullopt;
    for (const char c : port.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
    }
  }
  return std::string(label);
}

fs::path preview_root_for(const context::AppContext& context, const std::string& dev_project) {
  return choose_preview_root(context.data, dev_project);
}

std::optional<fs::path> _safe(const fs::path& root, const std::string& relative) {
  return core::resolve_inside(root, relative);
}

std::optional<fs::path> resolve_in_root(const fs::path& canonical_root, const std::string& relative) {
  if (relative.find('\0') != std::string::npos) return std::nullopt;
  fs::path joined = canonical_root;
  for (const std::string& part : core::split(relative, '/')) {
    if (part.empty() || part == ".") continue;
    if (part == "..") return _safe(canonical_root, relative);
    joined /= part;
    struct stat info {};
    if (::lstat(joined.c_str(), &info) != 0) {
      // Nothing of that name: the rest cannot lead anywhere else.
      return _safe(canonical_root, relative);
    }
    if (S_ISLNK(info.st_mode)) return _safe(canonical_root, relative);
  }
  return joined;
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
  PreviewSites& sites = sites_for(context.data);
  const auto site = sites.site(*dev_project);
  if (!site->usable) return no_build_page(context, *dev_project, site->root);

  const std::string path = request.path().empty() ? "" : request.path().substr(1);
  if (path.empty() || path == "index.html") {
    if (auto landing = landing_page(site->canonical_root, site->project_type)) {
      return answer_file(context, sites, *site, *dev_project, *landing);
    }
  }
  // The usual request names a file with no link on the way: open it once and send that.
  const std::string relative = path.empty() ? "index.html" : path;
  if (is_plain_relative(relative)) {
    bool has_link = false;
    if (auto opened = http::OpenFile::open_without_links(site->canonical_root.string(), relative, &has_link)) {
      return answer_file(context, sites, *site, *dev_project, site->canonical_root / relative, opened);
    }
  }
  auto wanted = resolve_in_root(site->canonical_root, relative);
  if (!wanted) return http::Reply::html("Not found", 404);
  struct stat info {};
  if (::stat(wanted->c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    wanted = resolve_in_root(site->canonical_root, (path.empty() ? "" : path + "/") + "index.html");
    if (!wanted) return http::Reply::html("Not found", 404);
  }
  if (!is_file(*wanted)) {
    // Browsers ask every site for its icon; a site without one gets the workbench's, so that
    // no preview logs an error for a file it never linked.
    if (path == "favicon.ico" && is_file(context.static_dir / "img" / "favicon.ico")) {
      return http::Reply::send_file(context.static_dir / "img" / "favicon.ico");
    }
    return missing_file(context);
  }
  return answer_file(context, sites, *site, *dev_project, *wanted);
}

}  // namespace orvex::preview
