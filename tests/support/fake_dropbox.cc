/*
 * Serves a fake cloud-storage API on a loopback port from a background thread. Tests seed folders,
 * files, broken listings and shared links, and tune token behaviour, through setters that take
 * mutex_; each handler reads that same state under mutex_, so setup and requests can interleave
 * across threads. The OAuth routes chain together: the authorize page mints a code that remembers
 * the PKCE challenge, redirect and client id, and the token route checks a verifier against it
 * before issuing the numbered access tokens that the API routes demand. Every token and API
 * request is logged as a Call for later inspection.
 */
#include "support/fake_dropbox.h"

#include <chrono>

#include "core/crypto.h"
#include "core/text.h"

namespace orvex::testing {

namespace {

// Decodes a urlencoded form body into a map; when a name repeats, the last value parsed wins
// because each assignment overwrites the previous one.
std::map<std::string, std::string> form_of(const std::string& body) {
  std::map<std::string, std::string> fields;
  httplib::Params params;
  httplib::detail::parse_query_text(body, params);
  for (const auto& [name, value] : params) fields[name] = value;
  return fields;
}

// Handlers return this void call to end early with the answer set.
void answer_json(httplib::Response& response, const Json& value, int status = 200) {
  response.status = status;
  response.set_content(value.dump(), "application/json");
}

// Parent of a path, with top-level entries giving the root "": "/trips/a.jpg" gives "/trips",
// while "/a.jpg" gives "" because its slash is at 0, and a path with no slash also gives "".
std::string parent_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? "" : path.substr(0, slash);
}

}  // namespace

// Routes are registered before the port is bound, then the accept loop runs on thread_ until the
// destructor stops it.
FakeDropbox::FakeDropbox() {
  routes();
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
}

// stop() must come first, or listen_after_bind never returns and the join blocks.
FakeDropbox::~FakeDropbox() {
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

void FakeDropbox::add_folder(const std::string& path) {
  std::lock_guard lock(mutex_);
  // The name is the part after the last slash; with no slash, rfind gives npos and npos + 1 wraps
  // to 0, so the whole path becomes the name.
  const std::string name = path.substr(path.rfind('/') + 1);
  entries_.push_back(Json{
      {".tag", "folder"}, {"name", name}, {"path_display", path}, {"path_lower", core::ascii_lower(path)}});
}

// A width of 0 leaves out media_info, so the entry has no dimensions; a positive width adds both
// width and height.
void FakeDropbox::add_file(const std::string& path, long long size, int width, int height) {
  std::lock_guard lock(mutex_);
  Json entry{{".tag", "file"},       {"name", path.substr(path.rfind('/') + 1)},
             {"path_display", path}, {"path_lower", core::ascii_lower(path)},
             {"size", size},         {"client_modified", "2023-05-01T10:00:00Z"}};
  if (width > 0)
    entry["media_info"] =
        Json{{".tag", "metadata"}, {"metadata", {{"dimensions", {{"width", width}, {"height", height}}}}}};
  entries_.push_back(entry);
}

// Matched exactly against the path a list_folder request sends, without case folding.
void FakeDropbox::break_listing(const std::string& path) {
  std::lock_guard lock(mutex_);
  broken_.push_back(path);
}

// Keyed by the lowercased path, so a list_shared_links request for the path in any case finds it.
void FakeDropbox::add_existing_link(const std::string& path, const std::string& url) {
  std::lock_guard lock(mutex_);
  links_[core::ascii_lower(path)] = url;
}

void FakeDropbox::set_expires_in(long long seconds) {
  std::lock_guard lock(mutex_);
  expires_in_ = seconds;
}

void FakeDropbox::refuse_tokens(int status) {
  std::lock_guard lock(mutex_);
  refuse_status_ = status;
}

void FakeDropbox::delay_token_answers(int milliseconds) {
  std::lock_guard lock(mutex_);
  token_delay_ms_ = milliseconds;
}

// Empty until the first token is issued.
std::string FakeDropbox::current_access_token() {
  std::lock_guard lock(mutex_);
  return access_tokens_.empty() ? "" : access_tokens_.back();
}

int FakeDropbox::refresh_count() {
  std::lock_guard lock(mutex_);
  return refreshes_;
}

int FakeDropbox::exchange_count() {
  std::lock_guard lock(mutex_);
  return exchanges_;
}

// An empty path returns every recorded call; otherwise only the calls to that exact route path.
std::vector<FakeDropbox::Call> FakeDropbox::calls(const std::string& path) {
  std::lock_guard lock(mutex_);
  std::vector<Call> found;
  for (const Call& call : calls_) {
    if (path.empty() || call.path == path) found.push_back(call);
  }
  return found;
}

std::map<std::string, std::string> FakeDropbox::last_authorize() {
  std::lock_guard lock(mutex_);
  return last_authorize_;
}

// The body is parsed before the lock is taken; a body that is not JSON leaves json null. The token
// route and authorised call this, so API requests are logged even when they are rejected.
void FakeDropbox::record(const httplib::Request& request) {
  Call call{request.path, request.get_header_value("Authorization"), request.get_header_value("Content-Type"),
            request.body, Json()};
  if (auto parsed = core::parse_json(request.body)) call.json = *parsed;
  std::lock_guard lock(mutex_);
  calls_.push_back(call);
}

// Called with mutex_ held by the token route. Tokens are numbered by how many were issued before
// (the first is fake-access-1, the next fake-access-2), and pushing a new one retires every
// earlier token in authorised. Only a code exchange adds the refresh token and scope.
Json FakeDropbox::issue_tokens(bool with_refresh) {
  const std::string token = "fake-access-" + std::to_string(access_tokens_.size() + 1);
  access_tokens_.push_back(token);
  Json answer{{"access_token", token}, {"token_type", "bearer"}, {"expires_in", expires_in_}};
  if (with_refresh) {
    answer["refresh_token"] = refresh_token();
    answer["scope"] = "files.metadata.read files.content.read";
  }
  return answer;
}

// Accepts only the newest access token: after a refresh, a client still sending the old bearer
// gets 401 invalid_access_token. Before any token is issued, every request fails.
bool FakeDropbox::authorised(const httplib::Request& request, httplib::Response& response) {
  record(request);
  std::lock_guard lock(mutex_);
  if (!access_tokens_.empty() &&
      request.get_header_value("Authorization") == "Bearer " + access_tokens_.back()) {
    return true;
  }
  answer_json(response, Json{{"error_summary", "invalid_access_token/"}}, 401);
  return false;
}

// Called with mutex_ held. Recursive mode matches every path below folder + "/", and the other
// mode matches only direct children through parent_of; the folder itself is never included. For
// folder "", recursive matches everything under "/", and non-recursive matches top-level entries.
Json FakeDropbox::entries_under(const std::string& folder, bool recursive) {
  Json list = Json::array();
  const std::string lower = core::ascii_lower(folder);
  for (const Json& entry : entries_) {
    const std::string path = entry["path_lower"];
    const bool inside = recursive ? core::starts_with(path, lower + "/") : parent_of(path) == lower;
    if (inside) list.push_back(entry);
  }
  return list;
}

void FakeDropbox::routes() {
  // Stores every query value, then names a code from the number of codes currently held and keeps
  // its challenge, redirect and client id for the token route. The redirect passes state back
  // unchanged.
  server_.Get("/oauth2/authorize", [this](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex_);
    last_authorize_.clear();
    for (const auto& [name, value] : request.params) last_authorize_[name] = value;
    const std::string code = "code-" + std::to_string(codes_.size() + 1);
    codes_[code] = Json{{"challenge", request.get_param_value("code_challenge")},
                        {"redirect_uri", request.get_param_value("redirect_uri")},
                        {"client_id", request.get_param_value("client_id")}};
    response.set_redirect(request.get_param_value("redirect_uri") + "?code=" + code +
                          "&state=" + request.get_param_value("state"));
  });
  // The delay is read under the lock but slept outside it, so a slow answer does not block setters
  // or other routes. A refusal status, once set, wins over every grant type.
  server_.Post("/oauth2/token", [this](const httplib::Request& request, httplib::Response& response) {
    record(request);
    int delay = 0;
    {
      std::lock_guard lock(mutex_);
      delay = token_delay_ms_;
    }
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    auto form = form_of(request.body);
    std::lock_guard lock(mutex_);
    if (refuse_status_) return answer_json(response, Json{{"error", "invalid_grant"}}, refuse_status_);
    // A refresh must carry the fixed refresh token and the client id saved by the last successful
    // code exchange.
    if (form["grant_type"] == "refresh_token") {
      if (form["refresh_token"] != refresh_token() || form["client_id"] != client_id_)
        return answer_json(response, Json{{"error", "invalid_grant"}}, 400);
      ++refreshes_;
      return answer_json(response, issue_tokens(false));
    }
    auto code = codes_.find(form["code"]);
    if (form["grant_type"] != "authorization_code" || code == codes_.end()) {
      return answer_json(response, Json{{"error", "invalid_grant"}}, 400);
    }
    // PKCE S256: the stored challenge must equal the unpadded base64url of the verifier's raw
    // SHA-256, and the redirect and client id must match the authorize request.
    const std::string expected = core::base64url_encode(core::sha256_raw(form["code_verifier"]), false);
    if (code->second["challenge"] != expected || code->second["redirect_uri"] != form["redirect_uri"] ||
        code->second["client_id"] != form["client_id"]) {
      return answer_json(response,
                         Json{{"error", "invalid_grant"}, {"error_description", "PKCE check failed"}}, 400);
    }
    // A code works only once; it is erased only on success, so after a failed check it can still
    // be exchanged.
    codes_.erase(code);
    client_id_ = form["client_id"];
    ++exchanges_;
    answer_json(response, issue_tokens(true));
  });
  // A path named by break_listing answers 500 before any other check. A non-empty path with
  // nothing beneath it answers 409 not_found, so an empty folder also counts as missing, while the
  // root "" always lists. has_more is always false, so each listing is a single page.
  server_.Post("/2/files/list_folder", [this](const httplib::Request& request, httplib::Response& response) {
    if (!authorised(request, response)) return;
    Json body = Json::parse(request.body);
    const std::string path = body.value("path", "");
    std::lock_guard lock(mutex_);
    for (const std::string& broken : broken_) {
      if (broken == path)
        return response.set_content("listing broken", "text/plain"), void(response.status = 500);
    }
    if (!path.empty() && entries_under(path, true).empty()) {
      return answer_json(response, Json{{"error_summary", "path/not_found/"}}, 409);
    }
    answer_json(response,
                Json{{"entries", entries_under(path, body.value("recursive", false))}, {"has_more", false}});
  });
  server_.Post("/2/sharing/list_shared_links",
               [this](const httplib::Request& request, httplib::Response& response) {
                 if (!authorised(request, response)) return;
                 // The path is lowercased before the lookup, so links from add_existing_link or
                 // from an earlier create are found whatever the case; at most one link is
                 // returned.
                 const std::string path = core::ascii_lower(Json::parse(request.body).value("path", ""));
                 std::lock_guard lock(mutex_);
                 Json links = Json::array();
                 if (links_.count(path)) links.push_back(Json{{"path_lower", path}, {"url", links_[path]}});
                 answer_json(response, Json{{"links", links}});
               });
  server_.Post("/2/sharing/create_shared_link_with_settings",
               [this](const httplib::Request& request, httplib::Response& response) {
                 if (!authorised(request, response)) return;
                 const std::string path = Json::parse(request.body).value("path", "");
                 if (path.empty())
                   return answer_json(response, Json{{"error_summary", "path/not_found/"}}, 409);
                 std::lock_guard lock(mutex_);
                 // The URL is numbered from the count of stored links. It is saved under the
                 // lowercased path, replacing any existing link, so a later list_shared_links
                 // returns it.
                 const std::string url =
                     "https://www.dropbox.com/scl/fo/f" + std::to_string(links_.size() + 1) + "?rlkey=k&dl=0";
                 links_[core::ascii_lower(path)] = url;
                 answer_json(response, Json{{"url", url}, {"path_lower", core::ascii_lower(path)}});
               });
  server_.Post("/2/sharing/get_shared_link_metadata", [this](const httplib::Request& request,
                                                             httplib::Response& response) {
    if (!authorised(request, response)) return;
    Json body = Json::parse(request.body);
    const std::string file = body.value("path", "");
    // Any path containing "broken", in any case, answers 409; other paths get a URL built from the
    // path itself.
    if (core::ascii_lower(file).find("broken") != std::string::npos) {
      return answer_json(response, Json{{"error_summary", "shared_link_not_found/"}}, 409);
    }
    answer_json(response, Json{{"url", "https://www.dropbox.com/scl/fi" + file + "?rlkey=k&dl=0"}});
  });
  server_.Post("/2/files/get_temporary_link",
               [this](const httplib::Request& request, httplib::Response& response) {
                 if (!authorised(request, response)) return;
                 const std::string path = Json::parse(request.body).value("path", "");
                 // Only the exact path "/missing.jpg" answers 409; any other path gets a link that
                 // ends in that path.
                 if (path == "/missing.jpg")
                   return answer_json(response, Json{{"error_summary", "path/not_found/"}}, 409);
                 answer_json(response, Json{{"link", "https://dl.example.test/temp" + path}});
               });
}

}  // namespace orvex::testing
