// Broken input over every route that takes input (the table in malformed_routes.h): path
// parameters that are not one plain name, query values of the wrong kind, and bodies over
// the server's limit. Bodies of the wrong shape are in malformed_body_test.cc.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>

#include "integration/malformed_support.h"

namespace orvex::testing {

// Shared by every test in the suite: SetUpTestSuite fills both ids once, and plausible hands them
// out for any `snapshotId` member, so each test can name a snapshot that really exists.
std::string MalformedInputTest::project_snapshot_id;
std::string MalformedInputTest::system_snapshot_id;

namespace {

// A request that got no result at all becomes a default Answer, and check reports status 0 as "no
// answer" rather than as a refusal.
Answer answer_of(const httplib::Result& result) { return result ? Answer{result->status, result->body} : Answer{}; }

// The answer's JSON object carries a reason in one of the system's error forms: `detail`,
// `error`, or the `errors` list of a result record.
bool has_error_form(const Json& body) {
  // A present `detail` decides on its own: {"detail": null, "error": "bad"} returns false without
  // looking at `error`, while an empty-string detail counts as a reason.
  if (!body.is_object()) return false;
  if (body.contains("detail")) return !body["detail"].is_null();
  if (body.contains("errors") && body["errors"].is_array() && !body["errors"].empty()) return true;
  return body.contains("error") && body["error"].is_string() && !body["error"].get<std::string>().empty();
}

// A 4xx counts as a refusal only when it carries an error form. A 200 counts only for kSoft200
// routes whose body both names `success` and does not set it true, so {"success": false, "error":
// "bad"} passes but {"error": "bad"} does not. A 500 counts only for body cases on kErrors500
// routes, and every other status never counts.
bool is_refusal(const Answer& answer, Refusals refusals, bool body_case) {
  const Json body = answer.json();
  if (answer.status >= 400 && answer.status < 500) return has_error_form(body);
  const bool claims_success = body.is_object() && body.value("success", false) == true;
  if (answer.status == 200) {
    return refusals == Refusals::kSoft200 && has_error_form(body) && body.contains("success") && !claims_success;
  }
  return answer.status == 500 && body_case && refusals == Refusals::kErrors500 && has_error_form(body) && !claims_success;
}

}  // namespace

// Reads a route's member list as space-separated words "name:k", where a trailing '!' marks the
// member as required and k is one kind letter. For example "path:p! count:i" gives path (kind 'p',
// required) and count (kind 'i', optional). The last colon is the split, so each word needs a
// colon followed by its kind letter.
std::vector<Member> parse_members(const std::string& words) {
  std::vector<Member> members;
  std::istringstream in(words);
  for (std::string word; in >> word;) {
    Member member;
    member.required = word.back() == '!';
    if (member.required) word.pop_back();
    const std::size_t colon = word.rfind(':');
    member.name = word.substr(0, colon);
    member.kind = word[colon + 1];
    members.push_back(member);
  }
  return members;
}

// Built once on first call and returned by reference, so callers must not keep iterators across a
// change they make themselves.
const std::vector<std::string>& hostile_path_values() {
  static const std::vector<std::string> values = {
      "..", "%2e%2e", "%2E%2E", ".", "..%2f..%2fetc", "a%2Fb", "a%5cb", "a%00b", "%ff%fe",
      "..%2f..%2f..%2f.orvex", std::string(5000, 'n')};
  return values;
}

const std::vector<std::string>& hostile_relative_paths() {
  static const std::vector<std::string> values = {"../../../../etc/passwd", "/etc/passwd", "source/../../../x.html",
                                                  "..", std::string("source/a\0b", 10), std::string(5000, 'p')};
  return values;
}

// Projects are created before the snapshots because the project snapshot is taken of mal-html. An
// ASSERT failing here returns only from this function, so later steps are skipped but the tests
// still run against whatever exists.
void MalformedInputTest::SetUpTestSuite() {
  start_server();
  auto client = server->client();
  for (const std::string kind : {"html", "gallery", "tutorial"}) {
    auto created = client->Post("/create-project", httplib::Params{{"projectName", "Malformed " + kind},
                                                                   {"projectType", kind},
                                                                   {"devProject", project(kind)}});
    ASSERT_TRUE(created && created->status == 200) << kind << ": " << (created ? created->body : "no answer");
  }
  auto taken = client->Post("/api/project/" + project("html") + "/time-machine/snapshot", httplib::Params{});
  ASSERT_TRUE(taken && taken->status == 200);
  project_snapshot_id = Json::parse(taken->body)["id"];
  auto system = client->Post("/api/orvex/time-machine/snapshot", httplib::Params{});
  ASSERT_TRUE(system && system->status == 200) << (system ? system->body : "no answer");
  system_snapshot_id = Json::parse(system->body)["id"];
}

// Any kind other than "html" or "gallery" maps to mal-tutorial.
std::string MalformedInputTest::project(const std::string& kind) {
  return kind == "html" ? "mal-html" : kind == "gallery" ? "mal-gallery" : "mal-tutorial";
}

// Collects the names between braces in order; "/api/project/{dev_project}/files/{filename}" gives
// {"dev_project", "filename"}. Each '{' is expected to have a matching '}'.
std::vector<std::string> MalformedInputTest::path_params(const std::string& pattern) {
  std::vector<std::string> names;
  for (std::size_t open = pattern.find('{'); open != std::string::npos; open = pattern.find('{', open + 1)) {
    names.push_back(pattern.substr(open + 1, pattern.find('}', open) - open - 1));
  }
  return names;
}

// An override wins; otherwise dev_project and pid name the route's own project and the rest come
// from the fixed table. `.at` throws for a name not in the table, so a route with a new parameter
// needs an entry there. Each placeholder is replaced once, length name+2 covering the braces:
// "{version}" becomes "1".
std::string MalformedInputTest::fill_path(const RouteCase& route, const std::map<std::string, std::string>& overrides) {
  static const std::map<std::string, std::string> plausible_params = {
      {"version", "1"},         {"env", "prod"},          {"node_id", "node-1"}, {"target_node_id", "node-2"},
      {"module_id", "seo"},     {"filename", "photo.jpg"}, {"waypoint_id", "wp-1"},
      {"template_type", "grid-gallery"}, {"file_name", "SYSTEM_REPORT_20250101_000000.html"},
      {"project_name", "ghost"}};
  std::string path = route.path;
  for (const std::string& name : path_params(route.path)) {
    std::string value;
    if (auto found = overrides.find(name); found != overrides.end()) value = found->second;
    else if (name == "dev_project" || name == "pid") value = project(route.project);
    else value = plausible_params.at(name);
    path.replace(path.find("{" + name + "}"), name.size() + 2, value);
  }
  return path;
}

// Snapshot ids depend on the route's scope: routes under /api/orvex/ need the system snapshot, all
// others the mal-html one.
std::string MalformedInputTest::plausible(const RouteCase& route, const Member& member) {
  if (member.name == "snapshotId") {
    return route.path.rfind("/api/orvex/", 0) == 0 ? system_snapshot_id : project_snapshot_id;
  }
  switch (member.kind) {
    case 'p': return route.path == "/update-palette" ? "palette.css" : "index.html";
    case 'i': return "3";
    case 'b': return "true";
    default: return "x";
  }
}

// URL encoding is turned off so percent sequences such as "%2e%2e" reach the server exactly as the
// test wrote them.
Answer MalformedInputTest::send(const RouteCase& route, const Sent& sent) {
  auto client = server->client();
  client->set_url_encode(false);
  httplib::Headers headers;
  // The HTML builder finds its project in the host name.
  if (route.path.rfind("/api/html-builder/", 0) == 0) {
    headers.emplace("Host", project("html") + ".localhost:" + std::to_string(server->port()));
  }
  // The multipart form always has a `note` part but gets a `file` part only when file_name is set,
  // which is how an upload without its file is sent.
  if (sent.multipart) {
    httplib::MultipartFormDataItems items = {{"note", "broken", "", ""}};
    if (!sent.file_name.empty()) items.push_back({"file", "\x89PNG\r\n", sent.file_name, "image/png"});
    return answer_of(client->Post(sent.path, headers, items));
  }
  // A missing content type is sent as text/plain; GET sends no body, and any method other than
  // GET, POST or PUT goes out as DELETE.
  const std::string type = sent.content_type.empty() ? "text/plain" : sent.content_type;
  if (sent.method == "GET") return answer_of(client->Get(sent.path, headers));
  if (sent.method == "POST") return answer_of(client->Post(sent.path, headers, sent.body, type));
  if (sent.method == "PUT") return answer_of(client->Put(sent.path, headers, sent.body, type));
  return answer_of(client->Delete(sent.path, headers, sent.body, type));
}

// Probe that the server still serves a plain request after a hostile one.
bool MalformedInputTest::still_answers() {
  auto answer = server->client()->Get("/api/server-session");
  return answer && answer->status == 200;
}

// Keeps failure lines readable: paths over 120 bytes are cut and followed by their full length,
// bodies are cut at 60 bytes, and control or non-ASCII bytes become '?'.
std::string MalformedInputTest::describe(const Sent& sent) {
  std::string path = sent.path.size() > 120 ? sent.path.substr(0, 120) + "...(" + std::to_string(sent.path.size()) + ")" : sent.path;
  std::string body = sent.body.size() > 60 ? sent.body.substr(0, 60) + "..." : sent.body;
  for (char& c : body) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
  }
  return sent.method + " " + path + (sent.multipart ? " [multipart " + sent.file_name + "]" : " body<" + body + ">");
}

// The disk is snapshotted just before sending, so only this request's writes are compared. The
// first matching verdict wins: no answer, then an unrefused 5xx, then a must_refuse case that was
// not refused unless lenient_status. With lenient_status a 2xx or 3xx answer also skips the disk
// comparison. Server liveness is checked after every case.
std::vector<std::string> MalformedInputTest::check(const RouteCase& route, const Sent& sent, bool must_refuse,
                                                   bool lenient_status, bool body_case) {
  const DiskSnapshot before = snapshot_disk(server->home());
  const Answer answer = send(route, sent);
  std::vector<std::string> failures;
  const std::string what = describe(sent) + " -> " + std::to_string(answer.status) + " " + answer.body.substr(0, 160);
  const bool refused = is_refusal(answer, route.refusals, body_case);
  if (answer.status == 0) failures.push_back("no answer: " + what);
  else if (answer.status >= 500 && !refused) failures.push_back("server error: " + what);
  else if (must_refuse && !lenient_status && !refused) failures.push_back("not refused: " + what);
  if (must_refuse && (answer.status >= 400 || !lenient_status)) {
    const std::string changes = describe_changes(before, snapshot_disk(server->home()));
    if (!changes.empty()) failures.push_back("wrote on disk: " + what + "\n" + changes);
  }
  if (!still_answers()) failures.push_back("server no longer answers after: " + what);
  return failures;
}

// All failures of a test go into one assertion so a run lists every failing case at once.
void expect_no_failures(const std::vector<std::string>& failures) {
  std::string all;
  for (const std::string& failure : failures) all += failure + "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " failing cases:\n" << all;
}

namespace {

// What a route with a broken path parameter is sent otherwise: its required input, plausible.
Sent plausible_request(const RouteCase& route, const std::string& path) {
  // File routes go as multipart with photo.png. Queries carry only required members, JSON bodies
  // only required members, form bodies every member, and text bodies name mal-html, so only the
  // broken path parameter is wrong.
  Sent sent{route.method, path, "", "", route.input == Input::kFile, "photo.png"};
  std::string query;
  for (const Member& member : parse_members(route.query)) {
    if (member.required) query += (query.empty() ? "?" : "&") + member.name + "=" + MalformedInputTest::plausible(route, member);
  }
  sent.path += query;
  if (route.input == Input::kForm) {
    sent.content_type = "application/x-www-form-urlencoded";
    for (const Member& member : parse_members(route.fields)) {
      sent.body += (sent.body.empty() ? "" : "&") + member.name + "=" + MalformedInputTest::plausible(route, member);
    }
  } else if (route.input == Input::kJson) {
    Json body = Json::object();
    for (const Member& member : parse_members(route.fields)) {
      if (member.required) body[member.name] = MalformedInputTest::plausible(route, member);
    }
    sent.body = body.dump();
    sent.content_type = "application/json";
  } else if (route.input == Input::kText) {
    sent.body = "mal-html";
  }
  return sent;
}

}  // namespace

// A name in the path is one plain directory name or it is refused; the other parameters
// (versions, environments, node ids, file names) never reach the disk as paths.
TEST_F(MalformedInputTest, PathParametersThatAreNotPlainNamesAreRefused) {
  // Each path parameter is broken alone while the others keep plausible values; body_case is
  // false, so a 500 here is never accepted as a refusal.
  std::vector<std::string> failures;
  for (const RouteCase& route : input_routes()) {
    for (const std::string& name : path_params(route.path)) {
      for (const std::string& value : hostile_path_values()) {
        const Sent sent = plausible_request(route, fill_path(route, {{name, value}}));
        // The ghost check only echoes the name it is given.
        const bool echo_only = name == "project_name";
        for (auto& failure : check(route, sent, true, echo_only, false)) failures.push_back(std::move(failure));
      }
    }
  }
  expect_no_failures(failures);
}

// Values are chosen by kind: 'i' gets non-numbers and overflowing numbers, 'b' gets non-booleans,
// 'p' and 'f' get climbing, NUL and overlong values, and a required member also gets "" meaning
// left out.
TEST_F(MalformedInputTest, QueryValuesOfTheWrongKindAreRefused) {
  std::vector<std::string> failures;
  for (const RouteCase& route : input_routes()) {
    const std::vector<Member> members = parse_members(route.query);
    for (const Member& broken : members) {
      std::vector<std::string> values;
      if (broken.kind == 'i') values = {"abc", "1e999", "99999999999999999999999"};
      if (broken.kind == 'b') values = {"maybe", "%ff"};
      if (broken.kind == 'p' || broken.kind == 'f') {
        values = {"..", "..%2f..%2fx", "%2e%2e%2f%2e%2e%2fetc%2fpasswd", "a%00b", std::string(5000, 'q')};
      }
      if (broken.required) values.push_back("");  // left out
      for (const std::string& value : values) {
        if (value.empty() && !broken.required) continue;
        // The request body comes from plausible_request, but the path is reset so the query can be
        // rebuilt around the one broken member.
        Sent sent = plausible_request(route, fill_path(route));
        sent.path = fill_path(route);
        std::string query;
        // The broken member carries its value or is dropped when the value is "", and other
        // members appear only if required. With "limit:i! name:f", breaking name with ".." gives
        // "?limit=3&name=..".
        for (const Member& member : members) {
          std::string given = member.name == broken.name ? value : plausible(route, member);
          if (member.name == broken.name && value.empty()) continue;
          if (member.name != broken.name && !member.required) continue;
          query += (query.empty() ? "?" : "&") + member.name + "=" + given;
        }
        sent.path += query;
        // A name filter matches nothing with these, which is an answer; it must still write nothing.
        const bool filter = broken.kind == 'f';
        for (auto& failure : check(route, sent, true, filter, false)) failures.push_back(std::move(failure));
      }
    }
  }
  expect_no_failures(failures);
}

namespace {

// Sends `request` as it is and returns the first 512 bytes of the answer ("" for none).
std::string raw_answer(int port, const std::string& request) {
  // A raw socket lets the head promise bytes that are never sent. MSG_NOSIGNAL avoids SIGPIPE if
  // the server has already closed, and a single recv with a 10 s timeout reads at most 512 bytes.
  // A failed connect returns text that is no status line, so the caller records a failure.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return "connect failed";
  }
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  timeval wait{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  char buffer[512];
  const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
  ::close(fd);
  return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : "";
}

// Everything before the first CRLF; an empty answer gives "".
std::string status_line(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

// Sends only a request head announcing `length` bytes and returns the status line.
std::string status_line_for_announced_body(int port, const std::string& method, const std::string& path,
                                           unsigned long long length) {
  // Only the start of a JSON body follows the head, so a correct answer can come only from judging
  // Content-Length before reading the body.
  const std::string head = method + " " + path + " HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
                           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(length) +
                           "\r\n\r\n{\"a\":";
  return status_line(raw_answer(port, head));
}

}  // namespace

// Above the body limit of 512 MB every route answers 413 as soon as the head is read.
TEST_F(MalformedInputTest, BodiesOverTheLimitAreRefusedWith413) {
  // One byte over 512 MiB; GET routes are skipped because they read no body.
  constexpr unsigned long long kOverLimit = 512ull * 1024 * 1024 + 1;
  std::vector<std::string> failures;
  const DiskSnapshot before = snapshot_disk(server->home());
  for (const RouteCase& route : input_routes()) {
    if (route.method == "GET") continue;
    const std::string path = fill_path(route);
    const std::string line = status_line_for_announced_body(server->port(), route.method, path, kOverLimit);
    // The whole status line is compared, reason phrase included.
    if (line != "HTTP/1.1 413 Payload Too Large") failures.push_back(route.method + " " + path + " -> " + line);
  }
  EXPECT_EQ(describe_changes(before, snapshot_disk(server->home())), "");
  EXPECT_TRUE(still_answers());
  expect_no_failures(failures);
}

// A chunked body whose chunk sizes are not hexadecimal, or that overstates them, is the
// client's fault like a bad head: 400 in the detail form, then the connection closes.
TEST_F(MalformedInputTest, MalformedChunkedBodiesAreAnsweredWith400) {
  // Unlike the size test, every route is sent these, GET included, and each case must get a 400
  // with the detail body and a close header.
  const std::vector<std::pair<std::string, std::string>> bodies = {
      {"size not hex", "zz\r\n{}\r\n0\r\n\r\n"},
      {"no line end after data", "2\r\n{}XX0\r\n\r\n"},
      {"size overflows", "ffffffffffffffffff\r\n{}\r\n0\r\n\r\n"},
  };
  std::vector<std::string> failures;
  const DiskSnapshot before = snapshot_disk(server->home());
  for (const RouteCase& route : input_routes()) {
    const std::string path = fill_path(route);
    for (const auto& [name, body] : bodies) {
      const std::string request = route.method + " " + path + " HTTP/1.1\r\nHost: localhost:" +
                                  std::to_string(server->port()) +
                                  "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" + body;
      const std::string answer = raw_answer(server->port(), request);
      const bool refused = status_line(answer) == "HTTP/1.1 400 Bad Request" &&
                           answer.find("{\"detail\":\"Bad Request\"}") != std::string::npos &&
                           answer.find("Connection: close") != std::string::npos;
      if (!refused) failures.push_back(route.method + " " + path + " (" + name + ") -> " + status_line(answer));
    }
  }
  // Nothing may reach the disk across all malformed chunked requests combined.
  EXPECT_EQ(describe_changes(before, snapshot_disk(server->home())), "");
  EXPECT_TRUE(still_answers());
  expect_no_failures(failures);
}

}  // namespace orvex::testing
