#pragma once
// Outside HTTP requests of the builders (image downloads, Dropbox uploads) over libcurl.
// Every call waits on the network with the loop lock released, so callers make them only
// between whole read-change-write steps.
#include <string>
#include <utility>
#include <vector>

namespace orvex::builders {

struct WebReply {
  long status = 0;    // HTTP status; 0 when no answer came
  std::string body;
  std::string error;  // transport failure; empty when an answer came
  bool ok() const { return error.empty() && status >= 200 && status < 300; }
  // The failure in words: the transport error or "HTTP <status>".
  std::string failure() const;
};

struct WebRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  long timeout_seconds = 0;  // 0: no limit
  bool follow_redirects = false;
};

// Only http and https are spoken, also after redirects: an address taken from a project's
// data must never read local files or other protocols.
WebReply web_request(const WebRequest& request);

// "a=1&b=2" with every name and value percent-encoded.
std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields);

// The downloader the site export uses; tests replace it.
using Downloader = WebReply (*)(const std::string& url);
WebReply download_image(const std::string& url);

}  // namespace orvex::builders
