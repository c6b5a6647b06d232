#pragma once
// Writing replies for the engine (http_server.cc): plain bodies, files by sendfile(2),
// pulled and pushed streams in chunked coding, and the engine's own error answers.
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include "http/reply.h"
#include "http/response_head.h"

namespace orvex::http {

// False when the connection cannot carry another request.
boost::asio::awaitable<bool> write_reply(boost::beast::tcp_stream& stream, Reply& reply, const ReplyTarget& target,
                                         boost::asio::thread_pool& workers);

// A {"detail": ...} answer after which the connection is closed.
boost::asio::awaitable<void> write_error(boost::beast::tcp_stream& stream, int status, const char* detail);

boost::asio::awaitable<void> write_continue(boost::beast::tcp_stream& stream);

}  // namespace orvex::http
