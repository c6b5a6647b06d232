#include "http/response_head.h"

#include <gtest/gtest.h>

// GCC 12 at -O3 takes the strings of this file's table initialisers for maybe-uninitialized
// when it inlines their destruction (-Wmaybe-uninitialized, a false positive of that
// release: every member is given).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace orvex::http {
namespace {

TEST(ResponseHead, StatusLineFieldsAndConnectionForEachVersion) {
  Reply reply = Reply::text("hello");
  reply.set_header("ETag", "\"1-5\"");
  reply.set_header("content-type", "text/html");  // the reply's own media type wins
  reply.set_header("Content-Length", "99");       // the head gives the true length
  struct Case {
    ReplyTarget target;
    int status;
    std::optional<std::uint64_t> length;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{11, true, false, ""}, 200, 5,
       "HTTP/1.1 200 OK\r\nETag: \"1-5\"\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 5\r\n\r\n"},
      {{11, false, false, ""}, 404, 5,
       "HTTP/1.1 404 Not Found\r\nETag: \"1-5\"\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n"
       "Content-Length: 5\r\n\r\n"},
      {{10, true, false, ""}, 304, std::nullopt,
       "HTTP/1.0 304 Not Modified\r\nETag: \"1-5\"\r\nContent-Type: text/plain; charset=utf-8\r\n"
       "Connection: keep-alive\r\n\r\n"},
      {{10, false, false, ""}, 206, 2,
       "HTTP/1.0 206 Partial Content\r\nETag: \"1-5\"\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 2\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(response_head(reply, c.target, c.status, c.length), c.expected);
  }
}

TEST(ResponseHead, ExtraFieldsComeBeforeTheLengthAndAnEmptyTypeIsLeftOut) {
  Reply reply;
  reply.content_type.clear();
  reply.set_header("Content-Type", "image/png");  // kept: the reply names no type of its own
  EXPECT_EQ(response_head(reply, {}, 206, 10, "Content-Range: bytes 0-9/20\r\n"),
            "HTTP/1.1 206 Partial Content\r\nContent-Type: image/png\r\nContent-Range: bytes 0-9/20\r\n"
            "Content-Length: 10\r\n\r\n");
}

}  // namespace
}  // namespace orvex::http
