#include "http/pipeline.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

#include <httplib.h>

#include "core/json_io.h"
#include "core/text.h"
#include "http/http_error.h"

namespace orvex::http {

namespace fs = std::filesystem;

constexpr std::size_t kServerThreads = 32;

bool wants_no_cache(const std::string& request_path) {
  const std::string lower = core::ascii_lower(request_path);
  for (const char* suffix : {".js", ".css", ".html", ".json"}) {
    if (core::ends_with(lower, suffix)) return true;
  }
  return false;
}

void add_no_cache_headers(Reply& reply) {
  reply.set_header("Cache-Control", "no-cache, no-store, must-revalidate, max-age=0");
  reply.set_header("Pragma", "no-cache");
  reply.set_header("Expires", "0");
}

Reply Pipeline::handle(Request& request) const {
  if (guard) {
    if (auto answer = guard(request)) return *answer;
  }
  if (preview) {
    if (auto answer = preview(request)) return *answer;
  }
  Reply reply = dispatch(request);
  if (dev_mode && wants_no_cache(request.path())) add_no_cache_headers(reply);
  return reply;
}

Reply Pipeline::dispatch(Request& request) const {
  // A route whose path lies under a mount never answers.
  for (const StaticMount& mount : mounts) {
    if (mount.covers(request.path())) return mount.serve(request);
  }
  Router::Match match = router.match(request.method(), request.path());
  switch (match.outcome) {
    case Router::Outcome::kFound:
      request.set_params(std::move(match.params));
      return run_handler(*match.handler, request);
    case Router::Outcome::kMethodNotAllowed: {
      Reply reply = Reply::detail(405, "Method Not Allowed");
      reply.set_header("Allow", core::join(match.allowed, ", "));
      return reply;
    }
    default:
      return Reply::detail(404, "Not Found");
  }
}

Reply Pipeline::run_handler(const Handler& handler, Request& request) const {
  try {
    core::LoopTurn turn(*loop);
    return handler(request);
  } catch (const HttpError& error) {
    Json body = Json::object();
    body["detail"] = error.detail();
    return Reply::json(body, error.status());
  } catch (const std::exception& error) {
    std::cerr << "Error handling " << request.method() << " " << request.path() << ": " << error.what()
              << std::endl;
    return Reply::detail(500, "Internal Server Error");
  }
}

namespace {

// Files up to this size are read whole and sent in one piece; larger ones are streamed.
constexpr std::uintmax_t kWholeFileLimit = 256 * 1024;

void send_file(const Reply& reply, httplib::Response& response) {
  std::error_code error;
  const auto size = fs::file_size(*reply.file, error);
  if (!error && size <= kWholeFileLimit) {
    if (auto content = core::read_text_file(*reply.file)) {
      response.set_content(std::move(*content), reply.content_type);
      return;
    }
  }
  auto stream = std::make_shared<std::ifstream>(*reply.file, std::ios::binary);
  if (error || !*stream) {
    response.status = 404;
    response.set_content(R"({"detail":"Not Found"})", "application/json");
    return;
  }
  response.set_content_provider(
      size, reply.content_type,
      [stream](size_t offset, size_t length, httplib::DataSink& sink) {
        char buffer[65536];
        stream->seekg(static_cast<std::streamoff>(offset));
        stream->read(buffer, static_cast<std::streamsize>(std::min(length, sizeof buffer)));
        auto count = stream->gcount();
        if (count <= 0) return false;
        return sink.write(buffer, static_cast<size_t>(count));
      });
}

std::string status_text(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    default: return status >= 500 ? "Internal Server Error" : "Bad Request";
  }
}

void to_response(const Reply& reply, httplib::Response& response) {
  response.status = reply.status;
  for (const auto& [name, value] : reply.headers) response.set_header(name, value);
  if (reply.file && reply.status == 200) {
    send_file(reply, response);
  } else if (!reply.body.empty() || !reply.content_type.empty()) {
    response.set_content(reply.body, reply.content_type);
  }
}

}  // namespace

HttpServer::HttpServer(const Pipeline& pipeline)
    : server_(std::make_unique<httplib::Server>()), pipeline_(pipeline) {
  auto handler = [this](const httplib::Request& raw, httplib::Response& response) {
    Request request(raw);
    to_response(pipeline_.handle(request), response);
  };
  // Requests without a body are answered before httplib's own (std::regex) routing, which
  // would also refuse a POST that has no Content-Length at all; one that carries a body
  // goes the long way, so the body is read off the connection.
  server_->set_pre_routing_handler([this](const httplib::Request& raw, httplib::Response& response) {
    const std::string length = raw.get_header_value("Content-Length");
    const bool bodyless = !raw.has_header("Transfer-Encoding") && (length.empty() || length == "0");
    if (!bodyless) return httplib::Server::HandlerResponse::Unhandled;
    Request request(raw);
    to_response(pipeline_.handle(request), response);
    return httplib::Server::HandlerResponse::Handled;
  });
  const char* any_path = "/.*";
  server_->Get(any_path, handler);
  server_->Post(any_path, handler);
  server_->Put(any_path, handler);
  server_->Patch(any_path, handler);
  server_->Delete(any_path, handler);
  server_->Options(any_path, handler);
  server_->set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
    response.status = 500;
    response.set_content(R"({"detail":"Internal Server Error"})", "application/json");
  });
  server_->set_error_handler([](const httplib::Request&, httplib::Response& response) {
    if (!response.body.empty()) return;
    Json body = Json::object();
    body["detail"] = status_text(response.status);
    response.set_content(body.dump(), "application/json");
  });
  server_->set_payload_max_length(512ull * 1024 * 1024);
  server_->set_keep_alive_max_count(1000);
  // Answers go out in two writes (headers, then the body): without NODELAY each waits for
  // the peer's delayed acknowledgement.
  server_->set_tcp_nodelay(true);
  // A kept-alive connection holds its thread while it waits; leave room for a page's assets.
  server_->new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
}

HttpServer::~HttpServer() = default;

bool HttpServer::bind(const std::string& host, int port, std::string* error) {
  if (server_->bind_to_port(host.c_str(), port)) return true;
  if (error) *error = "could not bind to " + host + ":" + std::to_string(port) + ": " + std::strerror(errno);
  return false;
}

bool HttpServer::serve(std::string* error) {
  if (!server_->listen_after_bind()) {
    if (error) *error = "the server stopped with an error";
    return false;
  }
  return true;
}

void HttpServer::stop() { server_->stop(); }

}  // namespace orvex::http
