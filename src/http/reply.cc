/*
 * Builds Reply values for each kind of answer: JSON, text and HTML bodies, files, redirects,
 * pulled streams and event channels, and keeps their headers in a list whose names compare without
 * regard to case. media_type_for maps a file's extension to the Content-Type that send_file sets.
 */
#include "http/reply.h"

#include <map>

#include "core/text.h"

namespace orvex::http {

Reply Reply::json(const Json& value, int status) {
  Reply reply;
  reply.status = status;
  // Compact output with non-ASCII kept as UTF-8; invalid UTF-8 is replaced rather than making dump
  // throw.
  reply.body = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  reply.content_type = "application/json";
  return reply;
}

Reply Reply::detail(int status, const std::string& text) {
  Json body = Json::object();
  body["detail"] = text;
  return json(body, status);
}

Reply Reply::html(std::string page, int status) {
  return text(std::move(page), status, "text/html; charset=utf-8");
}

Reply Reply::text(std::string body, int status, std::string content_type) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.content_type = std::move(content_type);
  return reply;
}

Reply Reply::send_file(const std::filesystem::path& path, const std::string& download_name) {
  Reply reply;
  reply.file = path;
  // Only the path is stored and the status keeps its default; the type comes from the extension.
  reply.content_type = media_type_for(path);
  if (!download_name.empty()) {
    // download_name goes between the quotes as given.
    reply.set_header("Content-Disposition", "attachment; filename=\"" + download_name + "\"");
  }
  return reply;
}

Reply Reply::redirect(const std::string& location, int status) {
  Reply reply;
  reply.status = status;
  // Sends no body, only the Location header.
  reply.content_type = "text/plain; charset=utf-8";
  reply.set_header("Location", location);
  return reply;
}

Reply Reply::stream(std::string content_type, ChunkSource next) {
  Reply reply;
  reply.content_type = std::move(content_type);
  reply.chunks = std::move(next);
  return reply;
}

Reply Reply::events(std::shared_ptr<EventChannel> channel) {
  Reply reply;
  reply.content_type = "text/event-stream";
  // Sets no-cache on every event stream reply.
  reply.set_header("Cache-Control", "no-cache");
  reply.channel = std::move(channel);
  return reply;
}

namespace {

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// Replaces the value of the first header with the same name in any case and keeps its place,
// otherwise appends; calling it twice for Cache-Control leaves one header.
void Reply::set_header(const std::string& name, const std::string& value) {
  for (auto& [key, current] : headers) {
    if (same_name(key, name)) {
      current = value;
      return;
    }
  }
  headers.emplace_back(name, value);
}

// The first value whose name matches in any case, or "" when there is none.
std::string Reply::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (same_name(key, name)) return value;
  }
  return "";
}

std::string media_type_for(const std::filesystem::path& path) {
  static const std::map<std::string, std::string> kTypes = {
      {".html", "text/html; charset=utf-8"}, {".htm", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".jsx", "text/javascript; charset=utf-8"},
      {".json", "application/json"}, {".map", "application/json"},
      {".txt", "text/plain; charset=utf-8"}, {".md", "text/markdown; charset=utf-8"},
      {".xml", "application/xml"}, {".csv", "text/csv; charset=utf-8"},
      {".svg", "image/svg+xml"}, {".png", "image/png"}, {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"}, {".gif", "image/gif"}, {".webp", "image/webp"},
      {".ico", "image/x-icon"}, {".avif", "image/avif"}, {".bmp", "image/bmp"},
      {".woff", "font/woff"}, {".woff2", "font/woff2"}, {".ttf", "font/ttf"},
      {".otf", "font/otf"}, {".pdf", "application/pdf"}, {".zip", "application/zip"},
      {".wasm", "application/wasm"}, {".mp4", "video/mp4"}, {".webm", "video/webm"},
      {".mp3", "audio/mpeg"}, {".wav", "audio/wav"}, {".ogg", "audio/ogg"},
  };
  // The extension is lowered, so photo.PNG gives image/png; a file with no extension or one not
  // listed, such as .gz, gets application/octet-stream.
  auto found = kTypes.find(core::ascii_lower(path.extension().string()));
  return found == kTypes.end() ? "application/octet-stream" : found->second;
}

}  // namespace orvex::http
