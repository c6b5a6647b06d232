// The engine: Boost.Beast over Asio with C++20 coroutines. Each connection is one
// coroutine on a strand; while it waits for bytes, for a worker or for a pushed event it
// holds no thread. Requests are read one after another from the same buffer, so
// pipelined requests are answered in order.
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "http/http_server_io.h"
#include "http/io_thread.h"
#include "http/pipeline.h"

namespace orvex::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using asio::awaitable;
using asio::use_awaitable;

namespace {

// The request as handlers see it, from what Beast parsed.
RawRequest to_raw(bhttp::request<bhttp::string_body>&& message) {
  RawRequest raw;
  raw.method = std::string(message.method_string());
  raw.target = std::string(message.target());
  raw.path = percent_decode_path(std::string_view(raw.target).substr(0, raw.target.find('?')));
  for (const auto& field : message) raw.headers.emplace(std::string(field.name_string()), std::string(field.value()));
  raw.body = std::move(message.body());
  if (raw.is_multipart_form_data()) parse_multipart(raw.header("Content-Type"), raw.body, raw.files);
  return raw;
}

// Lets the process hold many idle connections (each one is a descriptor).
void raise_descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// sendfile(2) to a peer that has gone raises SIGPIPE, which would end the process. It is
// blocked on the I/O threads alone (where every write happens), so child processes
// started elsewhere keep the default.
void run_io_thread(asio::io_context& io) {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  io.run();
}

}  // namespace

struct HttpServer::Engine {
  Engine(const Pipeline& pipeline, ServerLimits limits)
      : pipeline(pipeline), limits(limits), io(limits.io_threads), workers(limits.workers), acceptor(io) {}

  const Pipeline& pipeline;
  ServerLimits limits;
  asio::io_context io;
  asio::thread_pool workers;
  tcp::acceptor acceptor;

  std::atomic<std::uint64_t> answered{0};  // requests read, for trim_when_quiet

  awaitable<void> accept_loop();
  awaitable<void> trim_when_quiet();
  awaitable<void> session(tcp::socket socket);
  awaitable<Reply> answer(const RawRequest& raw);
  awaitable<bool> read_request(beast::tcp_stream& stream, beast::flat_buffer& buffer,
                               bhttp::request_parser<bhttp::string_body>& parser);
};

awaitable<void> HttpServer::Engine::accept_loop() {
  for (;;) {
    // The socket's executor keeps Beast's time-outs and the connection's own steps from
    // running at once: a strand per connection when several threads run the I/O, the
    // single I/O thread itself otherwise (a strand would only add locking there).
    const asio::any_io_executor executor =
        limits.io_threads > 1 ? asio::any_io_executor(asio::make_strand(io)) : asio::any_io_executor(io.get_executor());
    auto [error, socket] = co_await acceptor.async_accept(executor, asio::as_tuple(use_awaitable));
    if (error == asio::error::operation_aborted) co_return;
    if (error) {
      // Out of descriptors, most likely: let a connection close before trying again.
      asio::steady_timer pause(io, std::chrono::milliseconds(50));
      co_await pause.async_wait(asio::as_tuple(use_awaitable));
      continue;
    }
    socket.set_option(tcp::no_delay(true));
    asio::co_spawn(executor, session(std::move(socket)), asio::detached);
  }
}

// A burst of requests leaves freed memory in the heaps of the threads that served it; once
// the server has been quiet for a moment it goes back to the system.
awaitable<void> HttpServer::Engine::trim_when_quiet() {
  asio::steady_timer tick(io);
  std::uint64_t seen = 0;
  bool busy = false;
  for (;;) {
    tick.expires_after(std::chrono::seconds(2));
    auto [error] = co_await tick.async_wait(asio::as_tuple(use_awaitable));
    if (error) co_return;
    const std::uint64_t now = answered.load(std::memory_order_relaxed);
    if (now != seen) {
      seen = now;
      busy = true;
    } else if (busy) {
      busy = false;
      asio::post(workers, [] { ::malloc_trim(0); });
    }
  }
}

// Runs the pipeline on this I/O thread when it can answer without waiting, else on a worker.
awaitable<Reply> HttpServer::Engine::answer(const RawRequest& raw) {
  auto run = [this, &raw] {
    try {
      Request request(raw);
      return pipeline.handle(request);
    } catch (const MustRunOnWorker&) {
      throw;
    } catch (const std::exception& error) {
      std::cerr << "Error handling " << raw.method << " " << raw.path << ": " << error.what() << std::endl;
      return Reply::detail(500, "Internal Server Error");
    }
  };
  try {
    IoThreadScope io_thread;
    co_return run();
  } catch (const MustRunOnWorker&) {
  }
  co_return co_await asio::co_spawn(workers, [&]() -> awaitable<Reply> { co_return run(); }, use_awaitable);
}

namespace {

// Tells the client what was wrong with what it sent, before the connection ends; a client
// that went away (or stopped mid-message) gets nothing.
awaitable<void> answer_read_error(beast::tcp_stream& stream, const beast::error_code& error) {
  if (error == bhttp::error::header_limit) co_await write_error(stream, 431, "Request Header Fields Too Large");
  else if (error == bhttp::error::body_limit) co_await write_error(stream, 413, "Payload Too Large");
  else if (error == beast::error::timeout) co_await write_error(stream, 408, "Request Timeout");
  else if (error != bhttp::error::end_of_stream && error != bhttp::error::partial_message &&
           error != asio::error::eof && error != asio::error::connection_reset &&
           error != asio::error::operation_aborted)
    co_await write_error(stream, 400, "Bad Request");
}

}  // namespace

// Reads one request head and body; false when the connection should end. Answers the
// client's faults (too large, malformed, too slow) itself before giving up.
awaitable<bool> HttpServer::Engine::read_request(beast::tcp_stream& stream, beast::flat_buffer& buffer,
                                                 bhttp::request_parser<bhttp::string_body>& parser) {
  parser.header_limit(static_cast<std::uint32_t>(limits.header_limit));
  parser.body_limit(limits.body_limit);
  if (buffer.size() == 0) {
    // Idle in keep-alive: nothing is held but the socket and this small frame.
    stream.expires_after(std::chrono::seconds(limits.idle_timeout_seconds));
    auto [error, count] = co_await stream.async_read_some(buffer.prepare(4096), asio::as_tuple(use_awaitable));
    if (error) co_return false;
    buffer.commit(count);
  }
  // A head that arrived whole (the usual case) is parsed from the buffer: no time-out to
  // arm and cancel for it.
  const std::string_view buffered(static_cast<const char*>(buffer.data().data()), buffer.size());
  if (buffered.find("\r\n\r\n") != std::string_view::npos) {
    stream.expires_never();
  } else {
    stream.expires_after(std::chrono::seconds(limits.header_timeout_seconds));
  }
  auto [head_error, head_size] = co_await bhttp::async_read_header(stream, buffer, parser, asio::as_tuple(use_awaitable));
  if (head_error) {
    co_await answer_read_error(stream, head_error);
    co_return false;
  }
  if (parser.content_length() && *parser.content_length() > limits.body_limit) {
    co_await write_error(stream, 413, "Payload Too Large");
    co_return false;
  }
  if (beast::iequals(parser.get()[bhttp::field::expect], "100-continue")) {
    co_await write_continue(stream);
  }
  while (!parser.is_done()) {
    // A body may be long; only a pause in it is a time-out.
    stream.expires_after(std::chrono::seconds(limits.idle_timeout_seconds));
    auto [error, count] = co_await bhttp::async_read_some(stream, buffer, parser, asio::as_tuple(use_awaitable));
    if (error) {
      // A malformed body (a bad chunk size, say) is the client's fault as much as a bad head.
      co_await answer_read_error(stream, error);
      co_return false;
    }
  }
  co_return true;
}

awaitable<void> HttpServer::Engine::session(tcp::socket socket) {
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  for (;;) {
    bhttp::request_parser<bhttp::string_body> parser;
    if (!co_await read_request(stream, buffer, parser)) break;
    answered.fetch_add(1, std::memory_order_relaxed);
    auto message = parser.release();
    const bool keep_alive = message.keep_alive();
    const bool head = message.method() == bhttp::verb::head;
    const unsigned version = message.version();
    const RawRequest raw = to_raw(std::move(message));
    Reply reply = co_await answer(raw);
    stream.expires_never();
    const ReplyTarget target{version, keep_alive, head, raw.header("Range")};
    if (!co_await write_reply(stream, reply, target, workers)) break;
    if (!keep_alive) break;
  }
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

HttpServer::HttpServer(const Pipeline& pipeline, ServerLimits limits)
    : engine_(std::make_unique<Engine>(pipeline, limits)) {}

HttpServer::~HttpServer() {
  stop();
  engine_->workers.join();
}

bool HttpServer::bind(const std::string& host, int port, std::string* error) {
  beast::error_code code;
  const tcp::endpoint endpoint(asio::ip::make_address(host, code), static_cast<unsigned short>(port));
  auto& acceptor = engine_->acceptor;
  if (!code) acceptor.open(endpoint.protocol(), code);
  if (!code) acceptor.set_option(asio::socket_base::reuse_address(true), code);
  if (!code) acceptor.bind(endpoint, code);
  if (!code) acceptor.listen(asio::socket_base::max_listen_connections, code);
  if (!code) return true;
  if (error) *error = "could not bind to " + host + ":" + std::to_string(port) + ": " + code.message();
  if (acceptor.is_open()) acceptor.close();
  return false;
}

bool HttpServer::serve(std::string* error) {
  raise_descriptor_limit();
  auto& io = engine_->io;
  asio::co_spawn(io, engine_->accept_loop(), asio::detached);
  asio::co_spawn(io, engine_->trim_when_quiet(), asio::detached);
  std::vector<std::thread> extra;
  for (int i = 1; i < engine_->limits.io_threads; ++i) extra.emplace_back([&io] { run_io_thread(io); });
  run_io_thread(io);
  for (auto& thread : extra) thread.join();
  return true;
}

void HttpServer::stop() { engine_->io.stop(); }

}  // namespace orvex::http
