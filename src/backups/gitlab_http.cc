/*
 * Sends single GET or POST requests through libcurl and gathers the status code, the reason phrase
 * and the body into one HttpAnswer. Both public calls share perform, which initialises curl once
 * per process, registers a callback for the body and one for header lines, and runs the transfer.
 * Only transport failures throw; HTTP error statuses come back as ordinary answers. form_encode is
 * a separate percent-encoder for query values.
 */
#include "backups/gitlab_http.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "core/loop_lock.h"
#include "core/text.h"

namespace orvex::backups {

namespace {

// Two overloads let one deleter type serve both the easy handle and the header list.
struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// libcurl requires global initialisation before any other call, and it is not thread-safe, so
// call_once runs it on the first request only.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Returning any count other than size*count makes curl abort the transfer with a write error.
size_t collect_body(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// "HTTP/1.1 400 Bad Request" -> "Bad Request"; the last status line wins.
size_t collect_reason(char* data, size_t size, size_t count, void* user) {
  const std::string line(data, size * count);
  if (core::starts_with(line, "HTTP/")) {
    const auto first = line.find(' ');
    const auto second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
    *static_cast<std::string*>(user) = second == std::string::npos ? "" : core::trim(line.substr(second + 1));
  }
  return size * count;
}

// Used only when the server sent no phrase. Statuses not listed keep an empty reason.
std::string standard_reason(long status) {
  switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "";
  }
}

// A null post_body makes the request a GET.
HttpAnswer perform(const std::string& url, const HeaderList& headers, const std::string* post_body, long timeout) {
  global_init();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) throw std::runtime_error("cannot start an HTTP request");
  curl_slist* list = nullptr;
  for (const auto& [name, value] : headers) list = curl_slist_append(list, (name + ": " + value).c_str());
  // curl keeps the list pointer, so the list must outlive curl_easy_perform. Both are freed when
  // this function returns.
  std::unique_ptr<curl_slist, CurlDeleter> header_list(list);
  HttpAnswer answer;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, timeout);
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect_body);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer.body);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, collect_reason);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &answer.reason);
  if (post_body) {
    curl_easy_setopt(curl.get(), CURLOPT_POST, 1L);
    // POSTFIELDS is not copied by curl. The body lives in the caller until this function returns,
    // and the explicit size keeps embedded zero bytes from cutting it short.
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, post_body->c_str());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(post_body->size()));
  }
  CURLcode code;
  {
    // The scope confines core::Await to the transfer itself.
    core::Await wait;
    code = curl_easy_perform(curl.get());
  }
  // Only a failed transfer throws. A 4xx or 5xx answer returns normally with its status.
  if (code != CURLE_OK) throw std::runtime_error(curl_easy_strerror(code));
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &answer.status);
  if (answer.reason.empty()) answer.reason = standard_reason(answer.status);
  return answer;
}

}  // namespace

HttpAnswer http_get(const std::string& url, const HeaderList& headers, long timeout_seconds) {
  return perform(url, headers, nullptr, timeout_seconds);
}

HttpAnswer http_post(const std::string& url, const HeaderList& headers, const std::string& body,
                     long timeout_seconds) {
  return perform(url, headers, &body, timeout_seconds);
}

// Keeps letters, digits and "-_.~", turns a blank into '+', and writes every other byte as %XX in
// upper case. Example: "a b/c" becomes "a+b%2Fc", and the UTF-8 "é" becomes "%C3%A9".
std::string form_encode(const std::string& value) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : value) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace orvex::backups
