#pragma once
// A local stand-in for the two GitLab API calls the backup makes: the namespace search and
// the project creation. It records what it was sent so tests can check the token header,
// the query and the body, and answers what the test set up.
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace orvex::testing {

struct GitlabCall {
  std::string method;
  std::string path;
  std::string query_search;  // the decoded `search` query value
  std::string raw_target;    // path and query as sent
  std::string token;         // PRIVATE-TOKEN header
  std::string accept;
  std::string content_type;
  std::string body;
};

class FakeGitlab {
 public:
  FakeGitlab();
  ~FakeGitlab();
  FakeGitlab(const FakeGitlab&) = delete;
  FakeGitlab& operator=(const FakeGitlab&) = delete;

  // "http://127.0.0.1:<port>", the `host` of a service file pointing here.
  std::string base_url() const;

  // Answer of GET /api/v4/namespaces (status and JSON text).
  void set_namespaces(int status, std::string body);
  // Answer of POST /api/v4/projects.
  void set_create(int status, std::string body);

  std::vector<GitlabCall> calls() const;

 private:
  void record(const httplib::Request& request);

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<GitlabCall> calls_;
  int namespaces_status_ = 200;
  std::string namespaces_body_ = "[]";
  int create_status_ = 201;
  std::string create_body_ = "{}";
};

}  // namespace orvex::testing
