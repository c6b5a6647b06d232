#pragma once
// A folder served under a URL prefix: GET and HEAD, media type by extension, conditional
// requests (ETag / Last-Modified), no listings, no index fallback, no escapes from the root.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "http/open_file.h"
#include "http/reply.h"
#include "http/request.h"

namespace orvex::http {

class StaticMount {
 public:
  // `hidden(relative)` says which files must answer 404 as if absent.
  using HiddenRule = std::function<bool(const std::filesystem::path& relative)>;

  StaticMount(std::string prefix, std::filesystem::path root, HiddenRule hidden = nullptr);

  bool covers(const std::string& path) const;  // the path lies under the prefix
  // The answer for a covered path (404 / 405 included).
  Reply serve(const Request& request) const;

 private:
  std::string prefix_;
  std::filesystem::path root_;
  std::string canonical_root_;  // resolved once: every request resolves only its own file
  HiddenRule hidden_;
};

// A file answer with validators; 304 when the request's validators still match.
Reply conditional_file_reply(const Request& request, const std::filesystem::path& file);
// The same for a file already open; `file` names it for its media type.
Reply conditional_file_reply(const Request& request, const std::shared_ptr<OpenFile>& opened,
                             const std::filesystem::path& file);

}  // namespace orvex::http
