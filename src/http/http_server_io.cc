/*
 * Writes each Reply to a Beast TCP stream as a coroutine. write_reply picks one of four forms: a
 * file sent whole or as one byte range (inline or by sendfile), a chunked body pulled from
 * reply.chunks on worker threads, a Server-Sent Events stream fed from an EventChannel with
 * heartbeats, or a plain body with Content-Length. Each writer returns true only when writing
 * succeeded and the connection may stay open. The caller can therefore read the next request only
 * on true. write_error and write_continue answer protocol events outside the pipeline.
 */
#include "http/http_server_io.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <array>
#include <charconv>

#include <boost/asio.hpp>
#include <boost/beast/http.hpp>

#include "core/json_io.h"
#include "http/open_file.h"
#include "http/response_head.h"

namespace orvex::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using asio::awaitable;
using asio::use_awaitable;

// GCC 12 destroys some temporaries of a co_await expression twice: every argument of an
// awaited call here is a named object or trivially destructible.
namespace {

// A quiet event stream sends a ping comment after this long without data.
constexpr auto kHeartbeat = std::chrono::seconds(15);
// Header line for bodies whose length is not known up front: chunked and event replies.
const std::string kChunked = "Transfer-Encoding: chunked\r\n";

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

// The head and, unless empty, the body in one gathered write.
awaitable<bool> write_whole(beast::tcp_stream& stream, const std::string& head, const std::string& body) {
  // Head and body go out as two buffers in one async_write; an empty body buffer adds no bytes.
  const std::array<asio::const_buffer, 2> buffers{asio::buffer(head), asio::buffer(body)};
  auto [error, count] = co_await asio::async_write(stream, buffers, asio::as_tuple(use_awaitable));
  co_return !error;
}

awaitable<bool> write_body(beast::tcp_stream& stream, Reply& reply, const ReplyTarget& target) {
  // 1xx, 204 and 304 carry no body, so they get no Content-Length and no bytes. A HEAD request
  // gets the length of the body it would have received but none of its bytes.
  const bool no_body = reply.status == 204 || reply.status == 304 || reply.status < 200;
  const std::optional<std::uint64_t> length = no_body ? std::nullopt : std::optional<std::uint64_t>(reply.body.size());
  const std::string head = response_head(reply, target, reply.status, length);
  const std::string none;
  const std::string& body = no_body || target.head ? none : reply.body;
  const bool written = co_await write_whole(stream, head, body);
  co_return written && target.keep_alive;
}

// A single byte range "bytes=a-b", "bytes=a-" or "bytes=-n" of a file of `size` bytes.
struct Span {
  off_t start = 0;
  off_t length = 0;
};
std::optional<Span> parse_range(const std::string& header, off_t size, bool* unsatisfiable) {
  *unsatisfiable = false;
  // Only a single "bytes=" range is honoured. Other units or a comma list return nullopt with
  // unsatisfiable false, so the caller sends the whole file.
  if (header.rfind("bytes=", 0) != 0 || header.find(',') != std::string::npos) return std::nullopt;
  const std::string range_text = header.substr(6);
  const auto dash = range_text.find('-');
  if (dash == std::string::npos) return std::nullopt;
  auto number = [](const std::string& text, long long& out) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
  };
  // last defaults to the final byte, so "bytes=500-" runs to the end of the file.
  long long first = 0, last = size - 1;
  const std::string a = range_text.substr(0, dash), b = range_text.substr(dash + 1);
  if (a.empty()) {
    long long tail = 0;
    if (!number(b, tail)) return std::nullopt;
    // Suffix form: for a 1000-byte file, "bytes=-200" gives first 800 and last 999; a tail larger
    // than the file clamps first to 0.
    first = std::max(0LL, static_cast<long long>(size) - tail);
  } else {
    if (!number(a, first) || (!b.empty() && !number(b, last))) return std::nullopt;
    // An end past the file is clamped: "bytes=900-5000" on 1000 bytes gives 900-999.
    last = std::min(last, static_cast<long long>(size) - 1);
  }
  // A start at or past the end, such as "bytes=1000-" on 1000 bytes, or a reversed range, is
  // answered 416 by the caller. Any range on an empty file lands here too.
  if (first >= size || first > last) {
    *unsatisfiable = true;
    return std::nullopt;
  }
  return Span{static_cast<off_t>(first), static_cast<off_t>(last - first + 1)};
}

// Copies the file to the socket inside the kernel.
awaitable<bool> send_file_span(beast::tcp_stream& stream, int fd, Span span) {
  auto& socket = stream.socket();
  // Non-blocking mode makes sendfile return EAGAIN instead of stalling the I/O thread.
  if (!socket.native_non_blocking()) socket.native_non_blocking(true);
  off_t offset = span.start;
  off_t left = span.length;
  while (left > 0) {
    // sendfile advances offset itself; each call sends at most 1 MiB.
    const ssize_t sent = ::sendfile(socket.native_handle(), fd, &offset, static_cast<std::size_t>(std::min<off_t>(left, 1 << 20)));
    if (sent > 0) {
      left -= sent;
    } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Waits until the socket is writable again, then retries from the advanced offset.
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

// Small files go out with their head in one write (one packet, as a client reads them);
// larger ones are sent by the kernel after the head.
constexpr off_t kInlineFileLimit = 64 * 1024;

awaitable<bool> write_file(beast::tcp_stream& stream, Reply& reply, const ReplyTarget& target) {
  // Reuses a file the reply already opened, otherwise opens its path; a file that cannot be opened
  // is answered 404.
  const std::shared_ptr<OpenFile> file = reply.opened ? reply.opened : OpenFile::open(*reply.file);
  if (!file) {
    Reply missing = Reply::detail(404, "Not Found");
    co_return co_await write_body(stream, missing, target);
  }
  const off_t size = file->info().st_size;
  Span span{0, size};
  int status = 200;
  std::string content_range;
  // A Range header that is neither parseable nor unsatisfiable is ignored, giving a full 200.
  if (!target.range.empty()) {
    bool unsatisfiable = false;
    if (auto part = parse_range(target.range, size, &unsatisfiable)) {
      span = *part;
      status = 206;
      // For example, span 800/200 of a 1000-byte file yields "bytes 800-999/1000".
      content_range = "bytes " + std::to_string(span.start) + "-" + std::to_string(span.start + span.length - 1) + "/" +
                      std::to_string(size);
    } else if (unsatisfiable) {
      Reply refused = Reply::detail(416, "Range Not Satisfiable");
      refused.set_header("Content-Range", "bytes */" + std::to_string(size));
      co_return co_await write_body(stream, refused, target);
    }
  }
  const std::string extra = content_range.empty() ? "" : "Content-Range: " + content_range + "\r\n";
  const std::string head = response_head(reply, target, status, static_cast<std::uint64_t>(span.length), extra);
  const std::string none;
  // HEAD gets the head with the span's length and no body.
  if (target.head) co_return co_await write_whole(stream, head, none) && target.keep_alive;
  // Spans up to 64 KiB are read into memory and sent together with the head.
  if (span.length <= kInlineFileLimit) {
    const std::optional<std::string> bytes = file->read(span.start, span.length);
    if (!bytes) co_return false;  // the file shrank: the promised length cannot be kept
    co_return co_await write_whole(stream, head, *bytes) && target.keep_alive;
  }
  // Larger spans send the head first and then the bytes through sendfile.
  if (!co_await write_whole(stream, head, none)) co_return false;
  co_return co_await send_file_span(stream, file->fd(), span) && target.keep_alive;
}

awaitable<bool> write_chunks(beast::tcp_stream& stream, Reply& reply, const ReplyTarget& target,
                             asio::thread_pool& workers) {
  const std::string head = response_head(reply, target, reply.status, std::nullopt, kChunked);
  const std::string none;
  if (!co_await write_whole(stream, head, none)) co_return false;
  // For HEAD, reply.chunks is never called.
  if (target.head) co_return target.keep_alive;
  for (;;) {
    std::optional<std::string> piece;
    try {
      // reply.chunks runs on the worker pool so a slow producer holds no I/O thread; nullopt ends
      // the body.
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
  const std::string head = response_head(reply, target, reply.status, std::nullopt, kChunked);
  const std::string none;
  // A HEAD request also returns false here, so the connection closes right after the head.
  if (!co_await write_whole(stream, head, none) || target.head) co_return false;
  auto channel = reply.channel;
  // The timer is shared with the waker so it outlives this coroutine if a producer wakes it late.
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
    // A cancel from the waker ends the wait with an error, so the loop drains again without
    // pinging. A plain expiry means nothing arrived, so a ping is sent.
    auto [error] = co_await wake->async_wait(asio::as_tuple(use_awaitable));
    // A quiet channel still proves now and then that the client is there.
    static const std::string kPing = ": ping\n\n";
    if (!error) alive = co_await write_piece(stream, kPing);
  }
  // Marks the channel closed and drops the waker, so later sends are ignored and the timer can be
  // freed.
  channel->abandon();
  // The terminating chunk is written only if every earlier write succeeded.
  co_return alive && co_await write_last_chunk(stream) && target.keep_alive;
}

}  // namespace

awaitable<bool> write_reply(beast::tcp_stream& stream, Reply& reply, const ReplyTarget& target,
                            asio::thread_pool& workers) {
  // The file form is used only for status 200; a reply with a file and another status falls
  // through to the other forms.
  if (reply.file && reply.status == 200) co_return co_await write_file(stream, reply, target);
  if (reply.chunks) co_return co_await write_chunks(stream, reply, target, workers);
  if (reply.channel) co_return co_await write_events(stream, reply, target);
  co_return co_await write_body(stream, reply, target);
}

awaitable<void> write_error(beast::tcp_stream& stream, int status, const char* detail) {
  Reply reply = Reply::detail(status, detail);
  // The error reply is sent as HTTP/1.1, not HEAD, with no range and no keep-alive, since the
  // connection ends after it.
  const ReplyTarget closing{11, false, false, ""};
  co_await write_body(stream, reply, closing);
}

awaitable<void> write_continue(beast::tcp_stream& stream) {
  static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
  // The interim 100 response tells the client to send the body; any error from this write is
  // discarded.
  co_await asio::async_write(stream, asio::buffer(kContinue), asio::as_tuple(use_awaitable));
}

}  // namespace orvex::http
