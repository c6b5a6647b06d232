/*
 * Performs one HTTP or HTTPS GET on a fresh curl handle and collects the body in the result. It
 * reports either the status code or a transport error, never both.
 */
#include "publish/http_fetch.h"

#include <curl/curl.h>

#include "core/loop_lock.h"

namespace orvex::publish {

namespace {

// Returning the full byte count tells curl the data was taken; any other value aborts the
// transfer.
size_t append_body(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

}  // namespace

FetchResult http_get(const std::string& url, long timeout_seconds) {
  FetchResult result;
  CURL* curl = curl_easy_init();
  if (!curl) {
    result.error = "could not start the HTTP client";
    return result;
  }
  char error[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // A 3xx comes back as its own status instead of being followed, and no other protocol is
  // accepted.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeout_seconds);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  CURLcode code;
  {
    // The Await scope covers only the blocking perform.
    core::Await wait;
    code = curl_easy_perform(curl);
  }
  if (code == CURLE_OK) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  } else {
    // curl's detailed buffer is preferred, with the generic text for the code as a fallback;
    // status stays 0.
    result.error = error[0] ? error : curl_easy_strerror(code);
  }
  curl_easy_cleanup(curl);
  return result;
}

}  // namespace orvex::publish
