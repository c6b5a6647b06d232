#include "http/http_server_io.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include <boost/asio.hpp>
#include <boost/beast/http.hpp>

#include "core/json_io.h"

namespace orvex::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using asio::awaitable;
using asio::use_awaitable;

// GCC 12 destroys some temporaries of a co_await expression twice: every argument of an
// awaited call here is a named object or trivially destructible.
namespace {

constexpr auto kHeartbeat = std::chrono::seconds(15);

template <class Body>
void fill_head(bhttp::response<Body>& response, const Reply& reply, const ReplyTarget& target, int status) {
  response.version(target.version);
  response.result(static_cast<unsigned>(status));
  for (const auto& [name, value] : reply.headers) response.insert(name, value);
  if (!reply.content_type.empty()) response.set(bhttp::field::content_type, reply.content_type);
  response.keep_alive(target.keep_alive);
}

template <class Body>
awaitable<bool> write_head(beast::tcp_stream& stream, bhttp::response<Body>& response) {
  bhttp::response_serializer<Body> serializer(response);
  auto [error, count] = co_await bhttp::async_write_header(stream, serializer, asio::as_tuple(use_awaitable));
  co_return !error;
}

awaitable<bool> write_piece(beast::tcp_stream& stream, const std::string& piece) {
  if (piece.empty()) co_return true;  // an empty chunk would end the body
  const auto chunk = bhttp::make_chunk(asio::buffer(piece));
  auto [error, count] = co_await asio::async_write(stream, chunk, asio::as_tuple(use_awaitable));
  co_return !error;
}

awaitable<bool> write_last_chunk(beast::tcp_stream& stream) {
  const auto last = bhttp::make_chunk_last();
  auto [error, count] = co_await asio::async_write(stream, last, asio::as_tuple(use_awaitable));
  co_return !error;
}

awaitable<bool> write_body(beast::tcp_stream& stream, Reply& reply, const ReplyTarget& target) {
  const bool no_body = reply.status == 204 || reply.status == 304 || reply.status < 200;
  bhttp::response<bhttp::string_body> response;
  fill_head(response, reply, target, reply.status);
  if (no_body) {
    bhttp::response<bhttp::empty_body> bare;
    fill_head(bare, reply, target, reply.status);
    co_return co_await write_head(stream, bare);
  }
  response.content_length(reply.body.size());
  if (target.head) co_return co_await write_head(stream, response);
  response.body() = std::move(reply.body);
  auto [error, count] = co_await bhttp::async_write(stream, response, asio::as_tuple(use_awaitable));
  co_return !error && target.keep_alive;
}

// A single byte range "bytes=a-b", "bytes=a-" or "bytes=-n" of a file of `size` bytes.
struct Span {
  off_t start = 0;
  off_t length = 0;
};
std::optional<Span> parse_range(const std::string& header, off_t size, bool* unsatisfiable) {
  *unsatisfiable = false;
  if (header.rfind("bytes=", 0) != 0 || header.find(',') != std::string::npos) return std::nullopt;
  const std::string range_text = header.substr(6);
  const auto dash = range_text.find('-');
  if (dash == std::string::npos) return std::nullopt;
  auto number = [](const std::string& text, long long& out) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
  };
  long long first = 0, last = size - 1;
  const std::string a = range_text.substr(0, dash), b = range_text.substr(dash + 1);
  if (a.empty()) {
    long long tail = 0;
    if (!number(b, tail)) return std::nullopt;
    first = std::max(0LL, static_cast<long long>(size) - tail);
  } else {
    if (!number(a, first) || (!b.empty() && !number(b, last))) return std::nullopt;
    last = std::min(last, static_cast<long long>(size) - 1);
  }
  if (first >= size || first > last) {
    *unsatisfiable = true;
    return std::nullopt;
  }
  return Span{static_cast<off_t>(first), static_cast<off_t>(last - first + 1)};
}

// Copies the file to the socket inside the kernel.
awaitable<bool> send_file_span(beast::tcp_stream& stream, int fd, Span span) {
  auto& socket = stream.socket();
  socket.native_non_blocking(true);
  off_t offset = span.start;
  off_t left = span.length;
  while (left > 0) {
    const ssize_t sent = ::sendfile(socket.native_handle(), fd, &offset, static_cast<std::size_t>(std::min<off_t>(left, 1 << 20)));
    if (sent > 0) {
      left -= sent;
    } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      auto [error] = co_await socket.async_wait(asio::socket_base::wait_write, asio::as_tuple(use_awaitable));
      if (error) co_return false;
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else {
      co_return false;  // the file shrank or the peer left: the promised length cannot be kept
    }
  }
  co_return true;
}

struct FileHandle {
  int fd = -1;
  ~FileHandle() {
    if (fd >= 0) ::close(fd);
  }
};

awaitable<bool> write_file(beast::tcp_stream& stream, Reply& reply, const ReplyTarget& target) {
  FileHandle file{::open(reply.file->c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat info {};
  if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    Reply missing = Reply::detail(404, "Not Found");
    co_return co_await write_body(stream, missing, target);
  }
  Span span{0, info.st_size};
  int status = 200;
  bhttp::response<bhttp::empty_body> response;
  if (!target.range.empty()) {
    bool unsatisfiable = false;
    if (auto part = parse_range(target.range, info.st_size, &unsatisfiable)) {
      span = *part;
      status = 206;
      response.set(bhttp::field::content_range, "bytes " + std::to_string(span.start) + "-" +
                                                    std::to_string(span.start + span.length - 1) + "/" +
                                                    std::to_string(info.st_size));
    } else if (unsatisfiable) {
      Reply refused = Reply::detail(416, "Range Not Satisfiable");
      refused.set_header("Content-Range", "bytes */" + std::to_string(info.st_size));
      co_return co_await write_body(stream, refused, target);
    }
  }
  fill_head(response, reply, target, status);
  response.content_length(static_cast<std::uint64_t>(span.length));
  if (!co_await write_head(stream, response)) co_return false;
  if (target.head) co_return target.keep_alive;
  co_return co_await send_file_span(stream, file.fd, span) && target.keep_alive;
}

awaitable<bool> write_chunks(beast::tcp_stream& stream, Reply& reply, const ReplyTarget& target,
                             asio::thread_pool& workers) {
  bhttp::response<bhttp::empty_body> response;
  fill_head(response, reply, target, reply.status);
  response.chunked(true);
  if (!co_await write_head(stream, response)) co_return false;
  if (target.head) co_return target.keep_alive;
  for (;;) {
    std::optional<std::string> piece;
    try {
      piece = co_await asio::co_spawn(workers, [&]() -> awaitable<std::optional<std::string>> { co_return reply.chunks(); },
                                      use_awaitable);
    } catch (const std::exception&) {
      co_return false;  // the body cannot be finished: closing tells the client it is cut short
    }
    if (!piece) break;
    if (!co_await write_piece(stream, *piece)) co_return false;
  }
  co_return co_await write_last_chunk(stream) && target.keep_alive;
}

awaitable<bool> write_events(beast::tcp_stream& stream, Reply& reply, const ReplyTarget& target) {
  bhttp::response<bhttp::empty_body> response;
  fill_head(response, reply, target, reply.status);
  response.chunked(true);
  if (!co_await write_head(stream, response) || target.head) co_return false;
  auto channel = reply.channel;
  auto wake = std::make_shared<asio::steady_timer>(stream.get_executor());
  // Producers call the waker from their own threads; the cancel runs on this strand, so it
  // either finds the wait below or the next take() sees what was queued.
  channel->set_waker([wake, executor = stream.get_executor()] { asio::post(executor, [wake] { wake->cancel(); }); });
  bool alive = true;
  bool ended = false;
  while (alive && !ended) {
    for (const std::string& piece : channel->take(&ended)) {
      if (!(alive = co_await write_piece(stream, piece))) break;
    }
    if (!alive || ended) break;
    wake->expires_after(kHeartbeat);
    auto [error] = co_await wake->async_wait(asio::as_tuple(use_awaitable));
    // A quiet channel still proves now and then that the client is there.
    static const std::string kPing = ": ping\n\n";
    if (!error) alive = co_await write_piece(stream, kPing);
  }
  channel->abandon();
  co_return alive && co_await write_last_chunk(stream) && target.keep_alive;
}

}  // namespace

awaitable<bool> write_reply(beast::tcp_stream& stream, Reply& reply, const ReplyTarget& target,
                            asio::thread_pool& workers) {
  if (reply.file && reply.status == 200) co_return co_await write_file(stream, reply, target);
  if (reply.chunks) co_return co_await write_chunks(stream, reply, target, workers);
  if (reply.channel) co_return co_await write_events(stream, reply, target);
  co_return co_await write_body(stream, reply, target);
}

awaitable<void> write_error(beast::tcp_stream& stream, int status, const char* detail) {
  Reply reply = Reply::detail(status, detail);
  const ReplyTarget closing{11, false, false, ""};
  co_await write_body(stream, reply, closing);
}

awaitable<void> write_continue(beast::tcp_stream& stream) {
  static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
  co_await asio::async_write(stream, asio::buffer(kContinue), asio::as_tuple(use_awaitable));
}

}  // namespace orvex::http
