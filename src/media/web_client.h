#pragma once
// Outside HTTP calls of the media services (Dropbox, imgbb) over libcurl. Every call waits
// with the loop lock released, so the pages stay served while a slow service answers.
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace orvex::media {

using Fields = std::vector<std::pair<std::string, std::string>>;

struct WebAnswer {
  long status = 0;
  std::string body;
  bool ok() const { return status >= 200 && status < 300; }
};

// The service could not be reached or did not answer in time; what() is a sentence.
class WebError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// POSTs `body` to `url` with the given headers ("Name: value"). Throws WebError on a
// network failure or when no answer came within `timeout_seconds`; any HTTP status is
// returned as it is.
WebAnswer web_post(const std::string& url, const std::vector<std::string>& headers, const std::string& body,
                   long timeout_seconds);

// application/x-www-form-urlencoded with spaces as '+', fields in the given order.
std::string form_encode(const Fields& fields);

// POSTs a form-encoded body.
WebAnswer web_post_form(const std::string& url, const Fields& fields, long timeout_seconds);

}  // namespace orvex::media
