#pragma once
// The two GitLab API calls the backup makes, over libcurl. The loop lock is released while
// a request is on the wire.
#include <string>
#include <utility>
#include <vector>

namespace orvex::backups {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpAnswer {
  long status = 0;
  std::string reason;  // the status line's reason phrase (a standard one when none came)
  std::string body;
};

// Throws std::runtime_error with curl's explanation when no answer came (refused
// connection, time-out, bad address). Redirects are not followed.
HttpAnswer http_get(const std::string& url, const HeaderList& headers, long timeout_seconds);
HttpAnswer http_post(const std::string& url, const HeaderList& headers, const std::string& body,
                     long timeout_seconds);

// application/x-www-form-urlencoded form of one value (blanks as '+').
std::string form_encode(const std::string& value);

}  // namespace orvex::backups
