#pragma once
// The one outside HTTP(S) client of the workbench, over libcurl. Every call has a time
// limit and a size cap, verifies TLS certificates, follows no redirect unless asked, and
// waits on the network with the loop lock released (core::Await), so callers make calls
// only between whole read-change-write steps.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace orvex::net {

using Headers = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::size_t kDefaultMaxBody = 50u * 1024 * 1024;

// Where a request may connect.
enum class Reach {
  // An address that came from a page, a project's data or a user: only public addresses,
  // checked on the address actually connected to, on every redirect hop, unless the host is
  // one of `allowed_hosts`.
  kPublicOnly,
  // A service base the operator configured (a setting or the administrator's service
  // file): any address, so a service on the local network or a test's fake works.
  kConfiguredService,
};

struct Request {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;             // http or https only
  Headers headers{};           // no value may hold CR, LF or NUL
  std::string body{};          // sent with POST
  long timeout_seconds = 30;   // the whole exchange, redirects included; always a limit
  int max_redirects = 0;       // followed as GET, without `headers` and `body`
  std::size_t max_body_bytes = kDefaultMaxBody;
  Reach reach = Reach::kPublicOnly;
  std::vector<std::string> allowed_hosts{};  // "host" or "host:port" reached although not public
};

struct Response {
  long status = 0;
  std::string reason;  // the status line's reason phrase; a standard one when none came
  std::string body;
  bool ok() const { return status >= 200 && status < 300; }
};

enum class Failure {
  kStart,            // libcurl could not make a handle
  kBadRequest,       // a header with a line break
  kRefusedAddress,   // not a public address
  kTimeout,          // no whole answer within the time limit
  kTooLarge,         // the answer is over the size cap
  kTooManyRedirects,
  kTransport,        // any other failure to get an answer (refused connection, bad URL, TLS)
};

// No answer came; what() is one short sentence (libcurl's own for transport failures).
class FetchError : public std::runtime_error {
 public:
  FetchError(Failure failure, const std::string& sentence, std::string detail = "")
      : std::runtime_error(sentence), failure_(failure), detail_(std::move(detail)) {}
  Failure failure() const { return failure_; }
  // libcurl's longer explanation when it gave one ("Failed to connect to ... port 1 ..."),
  // else what().
  std::string detail() const { return detail_.empty() ? what() : detail_; }

 private:
  Failure failure_;
  std::string detail_;
};

// Sends the request and returns any HTTP status as it came (a redirect not followed
// included). Throws FetchError when no acceptable answer came.
Response fetch(const Request& request);

}  // namespace orvex::net
