#pragma once
// The Dropbox API calls for files and sharing: POST with a bearer token and a JSON body,
// each with its own time-out; and the upload of a file to the content host.
#include <stdexcept>
#include <string>

#include "context/app_context.h"
#include "core/json_io.h"
#include "media/web_client.h"

namespace orvex::media {

using Json = core::Json;

inline constexpr long kListTimeout = 30;
inline constexpr long kShortTimeout = 15;

// Dropbox answered with an error status; what() carries the status and Dropbox's text.
class DropboxError : public std::runtime_error {
 public:
  DropboxError(long status, std::string body)
      : std::runtime_error("Dropbox API error " + std::to_string(status) + ": " + body.substr(0, 500)),
        status_(status),
        body_(std::move(body)) {}
  long status() const { return status_; }
  const std::string& body() const { return body_; }

 private:
  long status_;
  std::string body_;
};

// Calls `path` on the API host. Throws DropboxError for an error status, WebError when the
// service is unreachable or slow, std::runtime_error when the answer is not a JSON object.
Json dropbox_call(const context::AppContext& context, const std::string& token, const std::string& path,
                  const Json& body, long timeout_seconds);

Json list_folder(const context::AppContext& context, const std::string& token, const std::string& path,
                 bool recursive, long timeout_seconds);

// Uploads `content` as the file `path` (mode "overwrite") on the content host. Any HTTP status
// comes back as it is; throws WebError when the host is unreachable or slow.
WebAnswer dropbox_upload(const context::AppContext& context, const std::string& token, const std::string& path,
                         const std::string& content, long timeout_seconds);

// The `.tag`, `name`, ... of an entry, the empty text when absent or not text.
std::string entry_text(const Json& entry, const char* name);

}  // namespace orvex::media
