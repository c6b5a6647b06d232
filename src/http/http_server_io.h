#pragma once
// Writing replies for the engine (http_server.cc): plain bodies, files by sendfile(2),
// pulled and pushed streams in chunked coding, and the engine's own error answers.
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include "http/reply.h"

namespace orvex::http {

// What the answer depends on besides the reply itself.
struct ReplyTarget {
  unsigned version = 11;
  bool keep_alive = true;
  bool head = false;        // headers only
  std::string range;        // the request's Range header, for files
};

// False when the connection cannot carry another request.
boost::asio::awaitable<bool> write_reply(boost::beast::tcp_stream& stream, Reply& reply, const ReplyTarget& target,
                                         boost::asio::thread_pool& workers);

// A {"detail": ...} answer after which the connection is closed.
boost::asio::awaitable<void> write_error(boost::beast::tcp_stream& stream, int status, const char* detail);

boost::asio::awaitable<void> write_continue(boost::beast::tcp_stream& stream);

}  // namespace orvex::http
