#pragma once
// What a handler answers: a body with its media type, a file sent from disk, or a body
// streamed after the headers (pulled piece by piece, or pushed through an EventChannel).
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json_io.h"
#include "http/event_channel.h"
#include "http/open_file.h"

namespace orvex::http {

using Json = core::Json;

// The next piece of a streamed body, or nothing at its end. Called on a worker thread
// (never under the loop lock), one call at a time, so it may read files or wait.
using ChunkSource = std::function<std::optional<std::string>()>;

struct Reply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::filesystem::path> file;  // streamed instead of `body` when set
  std::shared_ptr<OpenFile> opened;            // `file`, when already opened while answering
  ChunkSource chunks;                          // streamed (chunked) instead of `body` when set
  std::shared_ptr<EventChannel> channel;       // pushed (chunked) instead of `body` when set

  static Reply json(const Json& value, int status = 200);
  static Reply detail(int status, const std::string& text);  // {"detail": text}
  static Reply html(std::string page, int status = 200);
  static Reply text(std::string body, int status = 200, std::string content_type = "text/plain; charset=utf-8");
  // A file with the media type of its extension; `download_name` offers it as an attachment.
  static Reply send_file(const std::filesystem::path& path, const std::string& download_name = "");
  static Reply redirect(const std::string& location, int status = 307);
  // A body of unknown length made by `next` after the headers went out (sent chunked).
  static Reply stream(std::string content_type, ChunkSource next);
  // Server-Sent Events: whatever is sent on `channel` reaches the client as it comes.
  static Reply events(std::shared_ptr<EventChannel> channel);

  void set_header(const std::string& name, const std::string& value);
  std::string header(const std::string& name) const;
};

// Media type by file extension ("application/octet-stream" when unknown).
std::string media_type_for(const std::filesystem::path& path);

}  // namespace orvex::http
