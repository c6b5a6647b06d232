#pragma once
// A local stand-in for Dropbox (web, API and token hosts on one loopback port). It speaks
// just enough of the protocol for the workbench and checks what it is sent: the PKCE
// verifier against the challenge, the client id and redirect address, bearer tokens.
// Authorising also answers the page request, so a browser can walk the whole flow.
#include <httplib.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/json_io.h"

namespace orvex::testing {

using core::Json;

class FakeDropbox {
 public:
  struct Call {
    std::string path;
    std::string authorization;
    std::string content_type;
    std::string body;
    Json json;  // the body parsed, or null
  };

  FakeDropbox();
  ~FakeDropbox();

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Content. Paths as Dropbox displays them ("/Trips/Italy/a.jpg").
  void add_folder(const std::string& path);
  void add_file(const std::string& path, long long size = 1000, int width = 0, int height = 0);
  // A folder whose listing answers 500 (its count fails).
  void break_listing(const std::string& path);
  void add_existing_link(const std::string& path, const std::string& url);

  // Token behaviour.
  void set_expires_in(long long seconds);
  void refuse_tokens(int status);  // the token endpoint answers this status
  void delay_token_answers(int milliseconds);
  // Tokens handed out so far; the last is the one the API accepts.
  std::string current_access_token();
  std::string refresh_token() const { return "fake-refresh-token"; }
  int refresh_count();
  int exchange_count();

  std::vector<Call> calls(const std::string& path = "");
  // Query values of the last authorisation page request.
  std::map<std::string, std::string> last_authorize();

 private:
  void routes();
  Json entries_under(const std::string& folder, bool recursive);
  bool authorised(const httplib::Request& request, httplib::Response& response);
  void record(const httplib::Request& request);
  Json issue_tokens(bool with_refresh);

  std::string client_id_;  // the application that obtained the refresh token
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::vector<Json> entries_;
  std::map<std::string, std::string> links_;  // path_lower -> url
  std::vector<std::string> broken_;
  std::map<std::string, Json> codes_;  // code -> {challenge, redirect_uri, client_id}
  std::map<std::string, std::string> last_authorize_;
  std::vector<Call> calls_;
  std::vector<std::string> access_tokens_;
  long long expires_in_ = 14400;
  int refuse_status_ = 0;
  int token_delay_ms_ = 0;
  int refreshes_ = 0;
  int exchanges_ = 0;
};

}  // namespace orvex::testing
