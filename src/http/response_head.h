#pragma once
// The status line and header fields of an answer, as sent on the connection.
#include <cstdint>
#include <optional>
#include <string>

#include "http/reply.h"

namespace orvex::http {

// What the answer depends on besides the reply itself.
struct ReplyTarget {
  unsigned version = 11;
  bool keep_alive = true;
  bool head = false;        // headers only
  std::string range;        // the request's Range header, for files
};

// The reply's own fields in their order, then Content-Type, the Connection field the
// version needs, `extra` (complete "Name: value\r\n" lines) and Content-Length when given.
std::string response_head(const Reply& reply, const ReplyTarget& target, int status,
                          std::optional<std::uint64_t> content_length, const std::string& extra = "");

}  // namespace orvex::http
