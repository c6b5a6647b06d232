/*
 * Performs one HTTP exchange over a libcurl easy handle without following redirects and turns its
 * outcome into a HopAnswer or a FetchError. exchange builds a Transfer and the header list, then
 * set_options registers three callbacks that all share that Transfer. collect_body fills the body
 * up to the cap, collect_reason keeps the reason phrase, and open_socket checks each resolved
 * address before connecting. After curl_easy_perform, failure_of reads the flags those callbacks
 * left to choose a Failure. The Transfer, the header list and the error buffer all live on
 * exchange's stack, so they outlast the perform call that uses them.
 */
#include "net/curl_exchange.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include "core/loop_lock.h"
#include "core/text.h"
#include "net/public_address.h"
#include "net/status_text.h"

namespace orvex::net::detail {

namespace {

// One deleter type with an overload per libcurl type, so each unique_ptr picks the matching
// cleanup function from its pointer type.
struct CurlFree {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
  void operator()(char* text) const { curl_free(text); }
};
using Curl = std::unique_ptr<CURL, CurlFree>;
using Slist = std::unique_ptr<curl_slist, CurlFree>;

// curl_global_init is not thread-safe and must run before any other libcurl use, so call_once runs
// it a single time, on the first exchange.
void init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the callbacks of one transfer fill in.
struct Transfer {
  // Copied from the request; collect_body compares the growing body with it.
  std::size_t max_body = 0;
  bool check_addresses = false;
  // The callbacks fill body and reason; exchange reads status from the handle after the transfer.
  Response response;
  // Set only by collect_body, so failure_of can tell this cap from other write errors.
  bool too_large = false;
  std::string refused;  // the non-public address a connection was refused to
};

size_t collect_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  // The check runs before appending, so a body exactly at the cap is kept. Example: 900 bytes
  // held, a 200-byte chunk and a cap of 1000 give 1100 > 1000, which is refused.
  if (transfer->response.body.size() + size * count > transfer->max_body) {
    transfer->too_large = true;
    return 0;  // ends the transfer with a write error
  }
  transfer->response.body.append(data, size * count);
  return size * count;
}

// "HTTP/1.1 400 Bad Request" -> "Bad Request"; the last status line wins (100 Continue).
size_t collect_reason(char* data, size_t size, size_t count, void* user) {
  // libcurl calls this once per header line, status lines included.
  const std::string line(data, size * count);
  if (core::starts_with(line, "HTTP/")) {
    const auto first = line.find(' ');
    // A status line with no phrase, such as "HTTP/2 200\r\n", has no second space, so reason
    // becomes "" and exchange later fills in a standard phrase.
    const auto second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
    static_cast<Transfer*>(user)->response.reason =
        second == std::string::npos ? "" : core::trim(line.substr(second + 1));
  }
  // Returning the full count keeps the transfer going; every line other than a status line is
  // ignored.
  return size * count;
}

// Every connection libcurl makes passes here with the address it resolved, so the address
// checked is the one connected to, whatever numeric form or name the URL used.
curl_socket_t open_socket(void* user, curlsocktype, curl_sockaddr* address) {
  // Returning CURL_SOCKET_BAD makes this connection attempt fail; refused keeps the address so
  // failure_of reports it rather than libcurl's connect error.
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer->check_addresses && !is_public_address(&address->addr)) {
    transfer->refused = address_text(&address->addr);
    return CURL_SOCKET_BAD;
  }
  // SOCK_CLOEXEC keeps the socket from being inherited by processes this one starts.
  return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// Whether the URL's host is one the settings allow although it may not be public. The
// host is read by libcurl's own parser, the one the transfer uses.
bool allowed_host(const std::string& url, const std::vector<std::string>& allowed) {
  // No entries means nothing is exempt, so the URL is not parsed at all.
  if (allowed.empty()) return false;
  std::unique_ptr<CURLU, CurlFree> parsed(curl_url());
  // A URL libcurl cannot parse is not allowed, which leaves the address check on.
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
  char* host = nullptr;
  char* port = nullptr;
  const bool read = curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK &&
                    curl_url_get(parsed.get(), CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK;
  // Both strings are owned before the result is used, so they are freed even when one of the two
  // reads failed.
  std::unique_ptr<char, CurlFree> host_text(host), port_text(port);
  return read && host_listed(host, std::atol(port), allowed);
}

// The explicit length of 3 puts the NUL into the searched set; a plain literal would end at it.
bool breaks_line(const std::string& text) { return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; }

// Later hops get an empty list; set_options then sets no CURLOPT_HTTPHEADER.
Slist header_list(const Request& request, bool first_hop) {
  Slist list;
  if (!first_hop) return list;
  for (const auto& [name, value] : request.headers) {
    if (breaks_line(name) || breaks_line(value)) {
      throw FetchError(Failure::kBadRequest, "a request header holds a line break");
    }
    // release hands the current head to curl_slist_append, and reset takes ownership of the head
    // it returns.
    list.reset(curl_slist_append(list.release(), (name + ": " + value).c_str()));
  }
  // No 100-continue round trip before a larger body.
  if (request.method == "POST") list.reset(curl_slist_append(list.release(), "Expect:"));
  // Throwing here, before any option is set, means a bad header never reaches the network.
  return list;
}

void set_options(CURL* curl, const Request& request, const std::string& url, bool first_hop, long timeout_ms,
                 Transfer& transfer, curl_slist* headers, char* error) {
  // libcurl uses this string during perform; url belongs to the caller and outlives the call.
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // fetch follows redirects itself so that each hop goes through these checks again.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms);
  // Without signals, timeouts do not rely on SIGALRM, which would be unsafe with several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  // 2 requires the certificate to name the host; together with VERIFYPEER, TLS fails as a
  // transport error.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "ORVEX");
  // libcurl writes its message here during perform; the buffer lives on exchange's stack.
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  // Lets libcurl refuse early when the size is announced; collect_body covers bodies of unknown
  // length.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body_bytes));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_body);
  // Each of the three callbacks receives the same Transfer.
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collect_reason);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, open_socket);
  curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &transfer);
  // A proxy would resolve and connect where the address cannot be checked.
  if (transfer.check_addresses) curl_easy_setopt(curl, CURLOPT_PROXY, "");
  if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // POSTFIELDS is not copied, so request.body must stay alive until perform ends, which it does as
  // the caller's request.
  if (first_hop && request.method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }
}

// The order matters: a refused connection and an overfull body also end in a libcurl error code,
// so these flags are tested before the code.
FetchError failure_of(CURLcode code, const Transfer& transfer, const Request& request, const char* error) {
  if (!transfer.refused.empty()) {
    return FetchError(Failure::kRefusedAddress, transfer.refused + " is not a public address");
  }
  if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    return FetchError(Failure::kTooLarge, "the answer is larger than " + size_text(request.max_body_bytes));
  }
  // libcurl's short text becomes what(), and its error buffer becomes detail().
  const Failure failure = code == CURLE_OPERATION_TIMEDOUT ? Failure::kTimeout : Failure::kTransport;
  return FetchError(failure, curl_easy_strerror(code), error);
}

}  // namespace

// Sets up, performs and reads the outcome of one hop; it throws FetchError on any failure.
HopAnswer exchange(const Request& request, const std::string& url, bool first_hop, long timeout_ms) {
  init_once();
  Curl curl(curl_easy_init());
  if (!curl) throw FetchError(Failure::kStart, "Could not start an HTTP client");
  Transfer transfer;
  transfer.max_body = request.max_body_bytes;
  // Configured services and allowed hosts skip the address check; every other URL has each
  // connection checked.
  transfer.check_addresses = request.reach == Reach::kPublicOnly && !allowed_host(url, request.allowed_hosts);
  // Built before the options because it may throw, and must outlive perform because the handle
  // points into it.
  const Slist headers = header_list(request, first_hop);
  // Zeroed, so the detail is empty when libcurl writes nothing, and FetchError::detail then falls
  // back to what().
  char error[CURL_ERROR_SIZE] = {0};
  set_options(curl.get(), request, url, first_hop, timeout_ms, transfer, headers.get(), error);
  CURLcode code;
  {
    // The block limits the waiting to the perform call alone.
    core::Await wait;  // other requests are served while this one is on the network
    code = curl_easy_perform(curl.get());
  }
  if (code != CURLE_OK) throw failure_of(code, transfer, request, error);
  // location starts empty and stays so unless libcurl reports a redirect target.
  HopAnswer answer{std::move(transfer.response), ""};
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &answer.response.status);
  // The standard phrase is used only when the status line carried none.
  if (answer.response.reason.empty()) answer.response.reason = standard_reason(answer.response.status);
  char* location = nullptr;
  // libcurl reports the redirect target even with following off; it is null when the answer had no
  // Location.
  if (curl_easy_getinfo(curl.get(), CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
    answer.location = location;
  }
  return answer;
}

}  // namespace orvex::net::detail
