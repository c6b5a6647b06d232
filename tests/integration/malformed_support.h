#pragma once
// Shared parts of the malformed-input suite: the running workbench with one project of each
// kind the routes need, a sender for any method and body, and the checks every broken
// request must pass: an answer (never 5xx, never a dropped connection), a refusal in the
// route's own JSON form where one is due, nothing changed on disk, and a server that still
// answers afterwards.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/json_io.h"
#include "integration/malformed_routes.h"
#include "support/disk_snapshot.h"
#include "support/server_fixture.h"

namespace orvex::testing {

using core::Json;

struct Sent {
  std::string method = "";
  std::string path = "";  // as put on the wire (percent-encoding kept)
  std::string body = "";
  std::string content_type = "";
  bool multipart = false;
  std::string file_name = "";  // for multipart: the file part's name ("" sends no file part)
};

struct Answer {
  int status = 0;  // 0: no answer at all
  std::string body;
  Json json() const { return core::parse_json(body).value_or(Json()); }
};

// One word of a RouteCase's `fields` or `query`.
struct Member {
  std::string name;
  char kind = 's';
  bool required = false;
};
std::vector<Member> parse_members(const std::string& words);

// Values a path parameter must never be taken as: separators, parent folders in plain and
// percent-encoded forms, NUL, bytes that are not UTF-8, and a name of 5,000 characters.
const std::vector<std::string>& hostile_path_values();
// Values a path inside a project must never be taken as (sent in a body or a query).
const std::vector<std::string>& hostile_relative_paths();

class MalformedInputTest : public ServerTest {
 public:
  static void SetUpTestSuite();

  // The project of the given kind (html, gallery, tutorial).
  static std::string project(const std::string& kind);
  // The route's path with every {param} filled: projects by kind, others from `overrides`
  // or a plausible value.
  static std::string fill_path(const RouteCase& route, const std::map<std::string, std::string>& overrides = {});
  // A plausible value for a member, so that one broken member is the only fault.
  static std::string plausible(const RouteCase& route, const Member& member);
  static std::vector<std::string> path_params(const std::string& pattern);

  static Answer send(const RouteCase& route, const Sent& sent);

  // Sends and checks: no 5xx, a refusal when `must_refuse`, and (for refusals) nothing
  // changed under HOME. Returns the failures, one line each.
  // `lenient_status`: any answer but 5xx will do, yet a refusal must still write nothing.
  // `body_case`: the broken part is the body, which some routes document answering 500.
  static std::vector<std::string> check(const RouteCase& route, const Sent& sent, bool must_refuse,
                                        bool lenient_status = false, bool body_case = true);
  static bool still_answers();
  static std::string describe(const Sent& sent);

  static std::string project_snapshot_id;
  static std::string system_snapshot_id;
};

// Runs `cases` for every route and reports all failures at once, naming route and input.
void expect_no_failures(const std::vector<std::string>& failures);

}  // namespace orvex::testing
