/*
 * Writes the status line and header block of a reply as text: the reason phrase comes from
 * Boost.Beast, then the reply's own fields in order minus those the head writes itself, then
 * Content-Type, a Connection field only when needed, the caller's extra lines and Content-Length.
 */
#include "http/response_head.h"

#include <boost/beast/http/status.hpp>

#include "core/text.h"

namespace orvex::http {

namespace {

// Fields the head writes itself: a handler's copy would be sent twice.
bool written_by_head(const std::string& name, const Reply& reply) {
  const std::string lower = core::ascii_lower(name);
  // A handler's Content-Type is dropped only when the reply names a type of its own; with an empty
  // content_type it is passed through.
  return lower == "content-length" || lower == "connection" || (lower == "content-type" && !reply.content_type.empty());
}

}  // namespace

std::string response_head(const Reply& reply, const ReplyTarget& target, int status,
                          std::optional<std::uint64_t> content_length, const std::string& extra) {
  const auto reason = boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(status));
  std::string head;
  head.reserve(256);
  head.append(target.version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ");
  head.append(std::to_string(status)).append(" ").append(reason.data(), reason.size()).append("\r\n");
  for (const auto& [name, value] : reply.headers) {
    if (!written_by_head(name, reply)) head.append(name).append(": ").append(value).append("\r\n");
  }
  if (!reply.content_type.empty()) head.append("Content-Type: ").append(reply.content_type).append("\r\n");
  // HTTP/1.0 closes by default and HTTP/1.1 keeps alive, so a Connection field is written only
  // when keep_alive departs from the version's default.
  if (target.version == 10 && target.keep_alive) head.append("Connection: keep-alive\r\n");
  if (target.version != 10 && !target.keep_alive) head.append("Connection: close\r\n");
  head.append(extra);
  // With no length, as for a 304 in the tests, no Content-Length field is written.
  if (content_length) head.append("Content-Length: ").append(std::to_string(*content_length)).append("\r\n");
  head.append("\r\n");
  return head;
}

}  // namespace orvex::http
