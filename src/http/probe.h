#pragma once
// A one-shot GET to this machine's own server, for the start-up readiness check.
#include <string>

namespace orvex::http {

// The status of GET `path` on 127.0.0.1:`port` with Host "localhost:<port>", or 0 when no
// answer came within `timeout_ms`.
int probe_status(int port, const std::string& path, int timeout_ms);

}  // namespace orvex::http
