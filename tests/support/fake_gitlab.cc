/*
 * Serves two canned GitLab API routes on a loopback port: each request is recorded, then answered
 * with the status and JSON text last set by set_namespaces or set_create, which are 200 "[]" and
 * 201 "{}" until then. The constructor throws if no port binds, then waits briefly for the accept
 * loop. Setters, handlers and calls() all take mutex_, so a test may change answers while requests
 * arrive.
 */
#include "support/fake_gitlab.h"

#include <chrono>
#include <stdexcept>

namespace orvex::testing {

FakeGitlab::FakeGitlab() {
  server_.Get("/api/v4/namespaces", [this](const httplib::Request& request, httplib::Response& response) {
    record(request);
    std::lock_guard lock(mutex_);
    response.status = namespaces_status_;
    response.set_content(namespaces_body_, "application/json");
  });
  server_.Post("/api/v4/projects", [this](const httplib::Request& request, httplib::Response& response) {
    record(request);
    std::lock_guard lock(mutex_);
    response.status = create_status_;
    response.set_content(create_body_, "application/json");
  });
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the fake GitLab cannot listen");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // Polls up to 500 times at 2 ms, about one second, then returns whether or not is_running has
  // turned true.
  for (int i = 0; i < 500 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// stop() before the join, or listen_after_bind never returns.
FakeGitlab::~FakeGitlab() {
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

std::string FakeGitlab::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeGitlab::set_namespaces(int status, std::string body) {
  std::lock_guard lock(mutex_);
  namespaces_status_ = status;
  namespaces_body_ = std::move(body);
}

void FakeGitlab::set_create(int status, std::string body) {
  std::lock_guard lock(mutex_);
  create_status_ = status;
  create_body_ = std::move(body);
}

std::vector<GitlabCall> FakeGitlab::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void FakeGitlab::record(const httplib::Request& request) {
  GitlabCall call;
  call.method = request.method;
  call.path = request.path;
  // query_search holds the decoded value and raw_target the path and query as sent, so a test can
  // check both the encoding and the meaning; a missing search gives an empty string.
  call.query_search = request.has_param("search") ? request.get_param_value("search") : "";
  call.raw_target = request.target;
  call.token = request.get_header_value("PRIVATE-TOKEN");
  call.accept = request.get_header_value("Accept");
  call.content_type = request.get_header_value("Content-Type");
  call.body = request.body;
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

}  // namespace orvex::testing
