#include "net/http_client.h"

#include <curl/curl.h>

#include <chrono>

#include "net/curl_exchange.h"

namespace orvex::net {

namespace {

using Clock = std::chrono::steady_clock;

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

long remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) throw FetchError(Failure::kTimeout, curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));
  return static_cast<long>(left);
}

}  // namespace

Response fetch(const Request& request) {
  const long seconds = request.timeout_seconds > 0 ? request.timeout_seconds : Request().timeout_seconds;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
  std::string url = request.url;
  // Redirects are followed here rather than by libcurl, so every hop is checked as the
  // first one was: its scheme, its host against the allowed ones, its addresses.
  for (int hop = 0;; ++hop) {
    detail::HopAnswer answer = detail::exchange(request, url, hop == 0, remaining_ms(deadline));
    if (request.max_redirects <= 0 || !is_redirect(answer.response.status) || answer.location.empty()) {
      return std::move(answer.response);
    }
    if (hop == request.max_redirects) {
      throw FetchError(Failure::kTooManyRedirects, "more than " + std::to_string(request.max_redirects) + " redirects");
    }
    url = std::move(answer.location);
  }
}

}  // namespace orvex::net
