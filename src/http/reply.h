#pragma once
// What a handler answers: a body with its media type, or a file streamed from disk.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json_io.h"

namespace orvex::http {

using Json = core::Json;

struct Reply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::filesystem::path> file;  // streamed instead of `body` when set

  static Reply json(const Json& value, int status = 200);
  static Reply detail(int status, const std::string& text);  // {"detail": text}
  static Reply html(std::string page, int status = 200);
  static Reply text(std::string body, int status = 200, std::string content_type = "text/plain; charset=utf-8");
  // A file with the media type of its extension; `download_name` offers it as an attachment.
  static Reply send_file(const std::filesystem::path& path, const std::string& download_name = "");
  static Reply redirect(const std::string& location, int status = 307);

  void set_header(const std::string& name, const std::string& value);
  std::string header(const std::string& name) const;
};

// Media type by file extension ("application/octet-stream" when unknown).
std::string media_type_for(const std::filesystem::path& path);

}  // namespace orvex::http
