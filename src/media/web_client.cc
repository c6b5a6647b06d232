#include "media/web_client.h"

namespace orvex::media {

namespace {

// The host part of a URL for messages; the query may hold a key and is never shown.
std::string where(const std::string& url) {
  const auto scheme = url.find("://");
  const auto start = scheme == std::string::npos ? 0 : scheme + 3;
  const auto end = url.find_first_of("/?", start);
  return url.substr(0, end == std::string::npos ? url.size() : end);
}

net::Headers header_pairs(const std::vector<std::string>& lines) {
  net::Headers headers;
  for (const std::string& line : lines) {
    const auto colon = line.find(':');
    const auto value = line.find_first_not_of(' ', colon + 1);
    headers.emplace_back(line.substr(0, colon), value == std::string::npos ? "" : line.substr(value));
  }
  return headers;
}

}  // namespace

WebAnswer web_post(const std::string& url, const std::vector<std::string>& headers, const std::string& body,
                   long timeout_seconds) {
  // The service bases are the operator's settings, so a service on the local network (or
  // a test's fake) is reachable; no redirect is followed.
  net::Request request{.method = "POST", .url = url, .headers = header_pairs(headers), .body = body,
                       .timeout_seconds = timeout_seconds, .reach = net::Reach::kConfiguredService};
  try {
    return net::fetch(request);
  } catch (const net::FetchError& error) {
    if (error.failure() == net::Failure::kStart) throw WebError("Could not start an HTTP call", error.what());
    if (error.failure() == net::Failure::kTimeout) {
      throw WebError(where(url) + " did not answer within " + std::to_string(timeout_seconds) + " seconds",
                     error.what());
    }
    throw WebError("Could not reach " + where(url) + ": " + error.what(), error.what());
  }
}

WebAnswer web_post_form(const std::string& url, const Fields& fields, long timeout_seconds) {
  return web_post(url, {"Content-Type: application/x-www-form-urlencoded"}, form_encode(fields),
                  timeout_seconds);
}

}  // namespace orvex::media
