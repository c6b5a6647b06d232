#pragma once
// One request and its answer over libcurl, redirects not followed: the step that
// net::fetch repeats for every redirect hop.
#include <string>

#include "net/http_client.h"

namespace orvex::net::detail {

struct HopAnswer {
  Response response;
  std::string location;  // the absolute address a redirect points to; empty otherwise
};

// The first hop sends the request's method, headers and body; later hops are plain GETs.
// Throws FetchError.
HopAnswer exchange(const Request& request, const std::string& url, bool first_hop, long timeout_ms);

}  // namespace orvex::net::detail
