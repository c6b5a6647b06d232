#pragma once
// The media services' (Dropbox, imgbb) view of the one HTTP client: calls to the
// configured service bases, and failures as sentences the routes can answer with.
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "net/form_encoding.h"
#include "net/http_client.h"

namespace orvex::media {

using net::Fields;
using net::form_encode;
using WebAnswer = net::Response;

// The service could not be reached or did not answer in time; what() is a sentence that
// names the service, cause() the HTTP client's own short reason.
class WebError : public std::runtime_error {
 public:
  WebError(const std::string& sentence, std::string cause)
      : std::runtime_error(sentence), cause_(std::move(cause)) {}
  const std::string& cause() const { return cause_; }

 private:
  std::string cause_;
};

// POSTs `body` to `url` with the given headers ("Name: value"). Throws WebError on a
// network failure or when no answer came within `timeout_seconds`; any HTTP status is
// returned as it is.
WebAnswer web_post(const std::string& url, const std::vector<std::string>& headers, const std::string& body,
                   long timeout_seconds);

// POSTs a form-encoded body.
WebAnswer web_post_form(const std::string& url, const Fields& fields, long timeout_seconds);

}  // namespace orvex::media
