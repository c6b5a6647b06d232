// Bodies of the wrong shape over every route that reads one (the table in
// malformed_routes.h): text that is not JSON or not UTF-8, JSON that is not an object,
// members missing, extra or of the wrong kind, paths that leave the project, form fields
// missing, and uploads without a file or with a file name that climbs out of its folder.
#include <algorithm>
#include <cctype>

#include "integration/malformed_support.h"

namespace orvex::testing {
namespace {

using Failures = std::vector<std::string>;

void add(Failures& all, Failures more) {
  for (auto& failure : more) all.push_back(std::move(failure));
}

// Values of every kind but the member's own, none of them empty (an empty list or object is
// often documented as "nothing to change").
std::vector<Json> wrong_kinds(char kind) {
  std::vector<Json> values;
  if (kind != 's' && kind != 'p') values.push_back("text");
  if (kind != 'i' && kind != 'b') values.push_back(17);
  if (kind != 'a') values.push_back(Json::array({"x"}));
  if (kind != 'o') values.push_back(Json{{"k", "v"}});
  if (kind != 'b') values.push_back(true);
  return values;
}

class MalformedBodyTest : public MalformedInputTest {
 protected:
  static Sent json_request(const RouteCase& route, std::string body) {
    return Sent{route.method, fill_path(route), std::move(body), "application/json"};
  }
  static Json plausible_object(const RouteCase& route) {
    Json body = Json::object();
    for (const Member& member : parse_members(route.fields)) {
      if (member.required) body[member.name] = plausible(route, member);
    }
    return body;
  }
};

TEST_F(MalformedBodyTest, JsonBodiesOfTheWrongShapeAreRefused) {
  Failures failures;
  const std::vector<std::string> not_objects = {
      "{not json", "", "[]", "[{\"a\": 1}]", "\"text\"", "42", "null", "true", "{\"a\": \"\xff\xfe\"}",
      "{\"a\": 1} trailing",
      std::string(100000, '[') + std::string(100000, ']')};
  for (const RouteCase& route : input_routes()) {
    if (route.input != Input::kJson) continue;
    for (const std::string& body : not_objects) {
      const bool is_json = core::parse_json(body).has_value();
      if (route.stores_any_json && is_json) continue;
      add(failures, check(route, json_request(route, body), true));
    }
    const std::vector<Member> members = parse_members(route.fields);
    const bool requires_something =
        std::any_of(members.begin(), members.end(), [](const Member& m) { return m.required; });
    if (requires_something) {
      add(failures, check(route, json_request(route, "{}"), true));
      add(failures, check(route, json_request(route, R"({"unexpected_member": "x"})"), true));
    }
    for (const Member& member : members) {
      for (const Json& value : wrong_kinds(member.kind)) {
        Json body = plausible_object(route);
        body[member.name] = value;
        add(failures, check(route, json_request(route, body.dump()), true));
      }
      if (member.kind != 'p') continue;
      for (const std::string& value : hostile_relative_paths()) {
        Json body = plausible_object(route);
        body[member.name] = value;
        add(failures, check(route, json_request(route, body.dump()), true));
      }
    }
  }
  expect_no_failures(failures);
}

std::string url_encoded(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') out += static_cast<char>(c);
    else out += std::string("%") + hex[c >> 4] + hex[c & 15];
  }
  return out;
}

TEST_F(MalformedBodyTest, FormBodiesMissingOrOfTheWrongKindAreRefused) {
  Failures failures;
  for (const RouteCase& route : input_routes()) {
    if (route.input != Input::kForm) continue;
    const std::vector<Member> members = parse_members(route.fields);
    const auto form_with = [&](const std::string& name, const std::string& encoded_value) {
      std::string body;
      for (const Member& member : members) {
        const std::string value = member.name == name ? encoded_value : url_encoded(plausible(route, member));
        body += (body.empty() ? "" : "&") + member.name + "=" + value;
      }
      return Sent{route.method, fill_path(route), body, "application/x-www-form-urlencoded"};
    };
    const bool requires_something =
        std::any_of(members.begin(), members.end(), [](const Member& m) { return m.required; });
    if (requires_something) {
      add(failures, check(route, Sent{route.method, fill_path(route), "", "application/x-www-form-urlencoded"}, true));
      add(failures, check(route, Sent{route.method, fill_path(route), "unexpected=1", "application/x-www-form-urlencoded"}, true));
      Json as_json = Json::object();
      for (const Member& member : members) as_json[member.name] = plausible(route, member);
      add(failures, check(route, Sent{route.method, fill_path(route), as_json.dump(), "application/json"}, true));
    }
    for (const Member& member : members) {
      std::vector<std::string> refused;
      if (member.kind == 'i') refused = {"abc", "1e999", "99999999999999999999999"};
      if (member.kind == 'p') {
        for (const std::string& path : hostile_relative_paths()) refused.push_back(url_encoded(path));
      }
      for (const std::string& value : refused) add(failures, check(route, form_with(member.name, value), true));
      // Text that is not UTF-8 may be refused or kept, but never breaks the server.
      add(failures, check(route, form_with(member.name, "%FF%FEx"), false));
    }
  }
  expect_no_failures(failures);
}

// The session body names one project: separators, NUL, bytes that are not UTF-8 and
// names longer than any project's are refused before the session file is touched.
TEST_F(MalformedBodyTest, TextBodiesThatCannotBeAProjectNameAreRefused) {
  Failures failures;
  for (const RouteCase& route : input_routes()) {
    if (route.input != Input::kText) continue;
    for (const std::string& body : {std::string("a/b"), std::string("..\\x"), std::string("a\0b", 3),
                                    std::string("\xff\xfe"), std::string(5000, 'n')}) {
      add(failures, check(route, Sent{route.method, fill_path(route), body, "text/plain"}, true));
    }
  }
  expect_no_failures(failures);
}

// An upload without its file part is refused; a file name that climbs out of the upload
// folder never writes outside the project.
TEST_F(MalformedBodyTest, UploadsWithoutAFileOrWithAClimbingNameStayInsideTheProject) {
  Failures failures;
  for (const RouteCase& route : input_routes()) {
    if (route.input != Input::kFile) continue;
    add(failures, check(route, Sent{route.method, fill_path(route), "file=x", "application/x-www-form-urlencoded"}, true));
    add(failures, check(route, Sent{route.method, fill_path(route), "", "", true, ""}, true));
    add(failures, check(route, Sent{route.method, fill_path(route), R"({"file": "x"})", "application/json"}, true));
    for (const std::string& name : {std::string("../../../../escaped.png"), std::string("/tmp/escaped.png"),
                                    std::string("..\\..\\escaped.png"), std::string(5000, 'f') + ".png"}) {
      const DiskSnapshot before = snapshot_disk(server->home());
      const Sent sent{route.method, fill_path(route), "", "", true, name};
      const Answer answer = send(route, sent);
      // No image host is configured in the test's HOME: the uploads answer their documented 500.
      const bool documented = answer.status == 500 && route.refusals == Refusals::kErrors500 &&
                              answer.json().value("success", true) == false;
      if (answer.status == 0 || (answer.status >= 500 && !documented)) {
        failures.push_back("server error: " + describe(sent) + " -> " + std::to_string(answer.status) + " " + answer.body);
      }
      const std::string inside = ".orvex/data/" + project(route.project);
      for (const auto& [path, stamp] : snapshot_disk(server->home())) {
        if (before.count(path) || path.rfind(inside, 0) == 0) continue;
        failures.push_back("wrote outside the project: " + describe(sent) + " -> " + path);
      }
      EXPECT_FALSE(std::filesystem::exists("/tmp/escaped.png")) << route.path;
    }
  }
  expect_no_failures(failures);
}

// The creation form: without an identifier, or with one too long to name a folder (and its
// preview folder and backups), nothing is created; any other identifier is cleaned into a
// plain name, so whatever it holds nothing is written outside the data root.
TEST_F(MalformedBodyTest, CreationFormsThatCannotNameAProjectCreateNothing) {
  const RouteCase route{"POST", "/create-project", Input::kForm};
  const std::string form = "application/x-www-form-urlencoded";
  Failures failures;
  for (const std::string& body :
       {std::string(""), std::string("projectName=x&projectType=html"), std::string("devProject=&projectType=html"),
        "projectName=x&projectType=html&devProject=" + std::string(5000, 'n'),
        "projectName=x&projectType=html&devProject=" + std::string(230, 'n')}) {
    add(failures, check(route, Sent{"POST", "/create-project", body, form}, true));
  }
  add(failures, check(route, Sent{"POST", "/create-project", R"({"projectName": "x", "devProject": "json-body"})",
                                  "application/json"}, true));
  for (const std::string name : {"..%2F..%2Fescaped", "%2Ftmp%2Fescaped", "a%00b", "%FF%FE", "..", "a%5Cb"}) {
    const DiskSnapshot before = snapshot_disk(server->home());
    const Sent sent{"POST", "/create-project", "projectName=x&projectType=html&devProject=" + std::string(name), form};
    const Answer answer = send(route, sent);
    if (answer.status == 0 || answer.status >= 500) failures.push_back("server error: " + describe(sent) + " -> " + answer.body);
    for (const auto& [path, stamp] : snapshot_disk(server->home())) {
      if (!before.count(path) && path.rfind(".orvex/", 0) != 0) failures.push_back("wrote outside: " + describe(sent) + " " + path);
    }
  }
  EXPECT_FALSE(std::filesystem::exists("/tmp/escaped"));
  EXPECT_TRUE(still_answers());
  expect_no_failures(failures);
}

}  // namespace
}  // namespace orvex::testing
