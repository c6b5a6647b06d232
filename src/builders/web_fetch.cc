/*
 * Runs one blocking HTTP exchange per call with libcurl and returns a WebReply holding the status,
 * the collected body or a transport error. web_request builds a fresh easy handle for each call
 * and sets its headers, protocol limits, timeout and an optional POST body. Only the transfer
 * itself runs inside core::Await. The libcurl global setup runs once per process, before the first
 * handle or escape. form_encode builds POST bodies, and download_image is the fixed setup for
 * image downloads.
 */
#include "builders/web_fetch.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "core/loop_lock.h"

namespace orvex::builders {

namespace {

// libcurl write callback that appends each chunk to the std::string given as WRITEDATA. Returning
// the full size*count tells libcurl every byte was taken; any other count would abort the
// transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

void init_curl_once() {
  static std::once_flag once;
  // call_once keeps concurrent first callers from running the process-wide libcurl initialisation
  // twice.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

std::string WebReply::failure() const {
  if (!error.empty()) return error;
  return "HTTP " + std::to_string(status);
}

WebReply web_request(const WebRequest& request) {
  init_curl_once();
  WebReply reply;
  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) {
    reply.error = "cannot start an HTTP client";
    return reply;
  }
  CURL* curl = handle.get();
  std::unique_ptr<curl_slist, SlistDeleter> headers;
  for (const auto& [name, value] : request.headers) {
    // release() hands the current list to curl_slist_append, which returns the new head, and
    // reset() takes ownership back, so the whole list is freed once when the function leaves.
    headers.reset(curl_slist_append(headers.release(), (name + ": " + value).c_str()));
  }
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  // Keeps libcurl from using signals for its timeouts, which matters when requests run on several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, request.timeout_seconds);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "ORVEX");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  // Only the exact string "POST" changes the method; any other value goes out as libcurl's default
  // GET.
  if (request.method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    // The explicit size sends bodies containing NUL bytes whole; libcurl reads request.body in
    // place during perform.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }
  CURLcode code;
  {
    core::Await await;  // other requests run while this one waits on the network
    code = curl_easy_perform(curl);
  }
  if (code != CURLE_OK) {
    // On a transport failure status stays 0, and any bytes that arrived before the failure remain
    // in body.
    reply.error = curl_easy_strerror(code);
    return reply;
  }
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields) {
  init_curl_once();
  auto escape = [](const std::string& text) {
    char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
    // A null result from the escape becomes an empty piece. Example: {{"q","a b"},{"n","1"}} gives
    // "q=a%20b&n=1", and an empty list gives "".
    std::string out = escaped ? escaped : "";
    curl_free(escaped);
    return out;
  };
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += escape(name) + "=" + escape(value);
  }
  return body;
}

WebReply download_image(const std::string& url) {
  WebRequest request;
  request.url = url;
  request.timeout_seconds = 10;
  request.follow_redirects = true;
  return web_request(request);
}

}  // namespace orvex::builders
