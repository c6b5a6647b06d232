#pragma once
// Every project is served under a host name of its own, http://<dev_project>.localhost:<port>/,
// from its preview root, as a static site with a few rules for gallery and tutorial
// projects. Only files are read here, so it runs without the loop lock (but for the
// heading of the no-build page, which reads the in-memory registry).
#include <filesystem>
#include <optional>
#include <string>

#include "context/app_context.h"
#include "http/reply.h"
#include "http/request.h"

namespace orvex::preview {

namespace fs = std::filesystem;

// The project named by a preview host name ("my-site.localhost:9847"), or nothing.
std::optional<std::string> preview_project_of(const std::string& host);

// The trip folder, else source/dist, else source, else the project folder itself.
fs::path preview_root_for(const context::AppContext& context, const std::string& dev_project);

// `relative` resolved inside `root` (., .. and links worked out), or nothing.
std::optional<fs::path> _safe(const fs::path& root, const std::string& relative);

// `relative` inside an already canonical root: only the request's own part is worked out
// (a plain path costs one lstat per segment; "..", links and missing names take the full
// resolution of _safe). Nothing when it leaves the root or holds a NUL.
std::optional<fs::path> resolve_in_root(const fs::path& canonical_root, const std::string& relative);

// A file answer with the no-cache headers in development mode.
http::Reply _file_response_no_cache(const context::AppContext& context, const fs::path& path);

// The middleware: answers preview requests, passes everything else on (nullopt).
std::optional<http::Reply> rooted_preview(context::AppContext& context, const http::Request& request);

}  // namespace orvex::preview
