/*
 * Serves the files of a root folder under a URL prefix. serve checks the method, strips the prefix
 * and normalizes the rest, then refuses empty, absolute, upward or hidden paths. It first opens
 * the file through the canonical root without following links. Only when a link was met does it
 * resolve the path with realpath, and the result must stay below the root and pass the hidden rule
 * again. Both routes end in conditional_file_reply, which builds an ETag and a Last-Modified date
 * from the open file's stat and answers 304 when the request's validators still match.
 */
#include "http/static_mount.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/fs_util.h"
#include "core/text.h"

namespace orvex::http {

namespace fs = std::filesystem;

namespace {

// gmtime_r keeps the date in UTC whatever the process time zone, in the fixed form HTTP headers
// use.
std::string http_date(std::time_t when) {
  std::tm utc{};
  gmtime_r(&when, &utc);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  return buffer;
}

// Reads the same form back; timegm takes the fields as UTC, so a Last-Modified value sent back
// maps to the same second. Empty or malformed text gives nullopt.
std::optional<std::time_t> parse_http_date(const std::string& text) {
  std::tm utc{};
  const char* end = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &utc);
  if (!end) return std::nullopt;
  return timegm(&utc);
}

// "*" matches any tag. Otherwise each comma-separated candidate is trimmed and loses a weak "W/"
// prefix, so W/"x" matches "x".
bool etag_matches(const std::string& header, const std::string& etag) {
  if (core::trim(header) == "*") return true;
  for (std::string candidate : core::split(header, ',')) {
    candidate = core::trim(candidate);
    if (core::starts_with(candidate, "W/")) candidate = candidate.substr(2);
    if (candidate == etag) return true;
  }
  return false;
}

// `relative` (already normal, without "..") resolved with links worked out; nothing unless
// the result lies inside the root.
std::optional<fs::path> resolve_below(const std::string& canonical_root, const fs::path& relative) {
  const std::string joined = canonical_root + "/" + relative.string();
  char buffer[PATH_MAX];
  if (!::realpath(joined.c_str(), buffer)) return std::nullopt;
  const std::string resolved(buffer);
  // The root must be followed by '/', so root "/srv/www" refuses "/srv/www2/a", and the root
  // itself (equal length) is refused.
  const bool inside = resolved.size() > canonical_root.size() && resolved.compare(0, canonical_root.size(), canonical_root) == 0 &&
                      resolved[canonical_root.size()] == '/';
  if (!inside) return std::nullopt;
  return fs::path(resolved);
}

// Falls back to the root as given when absolute or weakly_canonical fail. Trailing slashes are cut
// so the prefix test in resolve_below compares "/srv/www", not "/srv/www/".
std::string canonical_text(const fs::path& root) {
  std::error_code error;
  fs::path canonical = fs::weakly_canonical(fs::absolute(root, error), error);
  std::string text = (error ? root : canonical).string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

StaticMount::StaticMount(std::string prefix, fs::path root, HiddenRule hidden)
    : prefix_(std::move(prefix)), root_(std::move(root)), canonical_root_(canonical_text(root_)),
      hidden_(std::move(hidden)) {}

// "/static" and "/static/x" are covered; "/staticx" is not.
bool StaticMount::covers(const std::string& path) const {
  return path == prefix_ || core::starts_with(path, prefix_ + "/");
}

Reply StaticMount::serve(const Request& request) const {
  if (request.method() != "GET" && request.method() != "HEAD") return Reply::detail(405, "Method Not Allowed");
  const std::string& path = request.path();
  // A NUL would end the name at the system call and name another file than the one checked.
  if (path.size() <= prefix_.size() + 1 || path.find('\0') != std::string::npos) return Reply::detail(404, "Not Found");
  // "/static/css/../site.css" becomes "site.css". "/static/../x" becomes "../x" and is refused by
  // its first part; "/static//x" leaves "/x", which is absolute.
  const fs::path relative = fs::path(path.substr(prefix_.size() + 1)).lexically_normal();
  if (relative.empty() || relative.is_absolute() || *relative.begin() == "..") return Reply::detail(404, "Not Found");
  // The rule sees the normalized path, so "css/../secret/key.txt" is judged as "secret/key.txt".
  if (hidden_ && hidden_(relative)) return Reply::detail(404, "Not Found");
  // Most names hold no link: then the file opened is the one checked above.
  bool has_link = false;
  if (auto opened = OpenFile::open_without_links(canonical_root_, relative.string(), &has_link)) {
    return conditional_file_reply(request, opened, fs::path(canonical_root_) / relative);
  }
  // Opening failed with no link on the way, for example a missing file: there is nothing to
  // resolve.
  if (!has_link) return Reply::detail(404, "Not Found");
  // Only a name holding a link reaches realpath.
  auto resolved = resolve_below(canonical_root_, relative);
  if (!resolved) return Reply::detail(404, "Not Found");
  // A link inside the root may lead to a hidden file: the rule holds for where it leads.
  if (hidden_ && hidden_(resolved->lexically_relative(canonical_root_))) return Reply::detail(404, "Not Found");
  // This overload opens the resolved name again.
  return conditional_file_reply(request, *resolved);
}

Reply conditional_file_reply(const Request& request, const fs::path& file) {
  auto opened = OpenFile::open(file);
  // A file that vanished or cannot be opened answers as absent.
  if (!opened) return Reply::detail(404, "Not Found");
  return conditional_file_reply(request, opened, file);
}

Reply conditional_file_reply(const Request& request, const std::shared_ptr<OpenFile>& opened, const fs::path& file) {
  const struct stat& info = opened->info();
  char etag[64];
  // mtime in nanoseconds and size, both in hex: mtime 1 s + 5 ns and size 6 give "\"3b9aca05-6\"".
  std::snprintf(etag, sizeof etag, "\"%llx-%llx\"",
                static_cast<unsigned long long>(info.st_mtim.tv_sec) * 1000000000ULL + info.st_mtim.tv_nsec,
                static_cast<unsigned long long>(info.st_size));
  const std::string last_modified = http_date(info.st_mtim.tv_sec);

  bool not_modified = false;
  const std::string if_none_match = request.header("If-None-Match");
  // If-None-Match takes precedence. If-Modified-Since is read only without it and compared in
  // whole seconds, as header dates carry no fraction.
  if (!if_none_match.empty()) {
    not_modified = etag_matches(if_none_match, etag);
  } else if (auto since = parse_http_date(request.header("If-Modified-Since"))) {
    not_modified = info.st_mtim.tv_sec <= *since;
  }
  Reply reply;
  if (not_modified) {
    reply.status = 304;
    // A 304 has no body, so it keeps no media type.
    reply.content_type.clear();
  } else {
    reply = Reply::send_file(file);
    // The reply holds the open file, keeping it alive as long as the reply.
    reply.opened = opened;
  }
  // Both 200 and 304 carry the validators.
  reply.set_header("ETag", etag);
  reply.set_header("Last-Modified", last_modified);
  return reply;
}

}  // namespace orvex::http
