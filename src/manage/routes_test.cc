/*
 * Drives the management routes end to end through a real Router without a server. call matches the
 * method and path, builds an http::Request from a bare httplib request, and runs the handler as
 * the pipeline would. The tests check answer bodies and status codes, including the error form
 * each route group uses. That form is detail for trash and filter errors, error for the entry
 * operations, and success plus error for module toggles.
 */
#include "manage/routes.h"

#include <gtest/gtest.h>

#include "projects/model_test_context.h"

namespace orvex::manage {
namespace {

using Json = core::Json;
namespace fs = std::filesystem;

class ManageRoutesTest : public projects::test::ModelTest {
 protected:
  // Each test starts with all manage routes registered on a fresh router.
  void SetUp() override { register_manage_routes(router, context); }

  // Answers as the pipeline would: refusals and failures in the route's form.
  http::Reply call(const std::string& method, const std::string& path, const std::string& query = "") {
    const http::Router::Match match = router.match(method, path);
    if (match.outcome != http::Router::Outcome::kFound) {
      // An unmatched path answers 404, and a path matched only under another method answers 405,
      // both in the detail form.
      return http::Reply::detail(match.outcome == http::Router::Outcome::kNotFound ? 404 : 405, "no route");
    }
    httplib::Request raw;
    raw.method = method;
    raw.path = path;
    // The query goes into the target only; the route was already matched on the bare path.
    raw.target = query.empty() ? path : path + "?" + query;
    http::Request request(raw);
    // The matched path parameters must be set before the handler runs, since the handlers read
    // them by name.
    request.set_params(match.params);
    return http::call_handler(*match.handler, *match.answers, request);
  }
  Json body(const http::Reply& reply) { return Json::parse(reply.body); }

  std::vector<std::string> filtered(const std::string& query) {
    const http::Reply reply = call("GET", "/api/projects/filtered", query);
    EXPECT_EQ(reply.status, 200) << query << " " << reply.body;
    std::vector<std::string> names;
    const Json answer = body(reply);
    for (const Json& record : answer["projects"]) names.push_back(record["dev_project"]);
    // Each filtered answer is also checked for a count equal to its list length.
    EXPECT_EQ(answer["count"], names.size());
    return names;
  }

  http::Router router;
};

TEST_F(ManageRoutesTest, ListsAndStats) {
  make_project("a");
  make_project("t", {{"is_trashed", true}});
  const Json dashboard = body(call("GET", "/api/dashboard/projects"));
  // The dashboard counts only the active project, but its stats cover both projects, and only the
  // dashboard adds last_checked.
  EXPECT_EQ(dashboard["total_projects"], 1);
  EXPECT_EQ(dashboard["stats"]["total"], 2);
  EXPECT_TRUE(dashboard["projects"]["a"]["last_checked"].is_string());
  const Json plain = body(call("GET", "/api/projects"));
  EXPECT_FALSE(plain["projects"]["a"].contains("last_checked"));
  EXPECT_EQ(body(call("GET", "/api/projects/stats"))["trashed"], 1);
  const Json current = body(call("GET", "/api/projects/current"));
  // The current listing includes the trashed project too and reports the trash count separately.
  EXPECT_EQ(current["projects"].size(), 2u);
  EXPECT_EQ(current["trash_count"], 1);
  EXPECT_EQ(body(call("GET", "/api/projects/active"))["count"], 1);
  EXPECT_EQ(body(call("GET", "/api/projects/exportable"))["count"], 0);
  EXPECT_EQ(body(call("GET", "/api/projects/deployable"))["projects"], Json::array());
}

TEST_F(ManageRoutesTest, FilteredTakesBooleansInEveryUsualForm) {
  make_project("a");
  make_project("t", {{"is_trashed", true}});
  using Names = std::vector<std::string>;
  // With no query, active_only defaults on and hides t.
  EXPECT_EQ(filtered(""), Names{"a"});
  for (const char* no : {"false", "0", "no", "off", "FALSE", "Off", "f", "n"}) {
    EXPECT_EQ(filtered(std::string("active_only=") + no), (Names{"a", "t"})) << no;
  }
  for (const char* yes : {"true", "1", "yes", "on", "TRUE", "Yes"}) {
    // Both flags are set together, and trashed_only still limits the result to t.
    EXPECT_EQ(filtered(std::string("trashed_only=") + yes + "&active_only=" + yes), Names{"t"}) << yes;
  }
  const http::Reply bad = call("GET", "/api/projects/filtered", "deployable_only=maybe");
  // A value that is not a recognized boolean is rejected with 422 in the detail form.
  EXPECT_EQ(bad.status, 422);
  EXPECT_TRUE(body(bad).contains("detail"));
}

TEST_F(ManageRoutesTest, EntryOperationsAnswerWithError) {
  make_project("a");
  // The access route needs the in-memory record, so one is put in place before it is called.
  context.projects["a"] = Json{{"dev_project", "a"}, {"project_type", "html"}};
  EXPECT_EQ(body(call("POST", "/api/project/a/switch")), (Json{{"success", true}, {"current_project", "a"}}));
  EXPECT_EQ(body(call("POST", "/api/dashboard/project/a/access")), (Json{{"success", true}}));
  for (const auto& [method, path] : std::vector<std::pair<std::string, std::string>>{
           {"POST", "/api/project/zz/switch"},
           {"DELETE", "/api/project/zz/remove"},
           {"POST", "/api/dashboard/project/zz/access"}}) {
    const http::Reply reply = call(method, path);
    EXPECT_EQ(reply.status, 404) << path;
    // The entry routes answer refusals with only an error key and no success field.
    EXPECT_EQ(body(reply), (Json{{"error", "Project not found"}})) << path;
  }
  EXPECT_EQ(body(call("DELETE", "/api/project/a/remove")), (Json{{"success", true}, {"message", "Project a removed"}}));
  // A dev_project of .. is turned away with 400.
  EXPECT_EQ(call("POST", "/api/project/../switch").status, 400);
}

TEST_F(ManageRoutesTest, TrashEndpointsAnswerWithDetail) {
  make_project("a");
  EXPECT_EQ(body(call("POST", "/api/project/a/trash")),
            (Json{{"success", true}, {"message", "Project 'a' moved to trash"}, {"dev_project", "a"}, {"was_current", false}}));
  EXPECT_EQ(body(call("GET", "/api/trash"))["trash_items"][0]["dev_project"], "a");
  EXPECT_EQ(body(call("POST", "/api/project/a/restore")),
            (Json{{"success", true}, {"message", "Project 'a' restored successfully"}, {"dev_project", "a"}}));
  const http::Reply not_trashed = call("DELETE", "/api/project/a/permanent");
  // Permanent delete of a project that is not trashed is the 400 refusal.
  EXPECT_EQ(not_trashed.status, 400);
  EXPECT_EQ(body(not_trashed), (Json{{"detail", "Project is not trashed"}}));
  const http::Reply missing = call("POST", "/api/project/zz/restore");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(body(missing), (Json{{"detail", "Project not found"}}));
  call("POST", "/api/project/a/trash");
  EXPECT_EQ(body(call("DELETE", "/api/project/a/permanent")),
            (Json{{"success", true}, {"message", "Project 'a' permanently deleted"}, {"dev_project", "a"}}));
  EXPECT_EQ(body(call("DELETE", "/api/trash/empty")),
            (Json{{"success", true}, {"message", "Trash is already empty"}, {"deleted_count", 0}}));
  // A directory created straight in the trash folder counts toward empty trash, giving
  // deleted_count 1.
  fs::create_directories(context.data / ".orvex_trash" / "x");
  EXPECT_EQ(body(call("DELETE", "/api/trash/empty")),
            (Json{{"success", true}, {"message", "Trash emptied - 1 projects permanently deleted"}, {"deleted_count", 1}}));
  EXPECT_EQ(body(call("GET", "/api/trash/test")), (Json{{"message", "Trash API is working!"}}));
  // GET on a DELETE-only path gives 405.
  EXPECT_EQ(call("GET", "/api/trash/empty").status, 405);
}

TEST_F(ManageRoutesTest, ModuleTogglesAndGhostEcho) {
  make_project("a", {{"admin_modules", {{"palette", {{"enabled", true}}}}}});
  EXPECT_EQ(body(call("POST", "/api/project/a/module/palette/disable")),
            (Json{{"success", true}, {"module", "palette"}, {"enabled", false}}));
  EXPECT_EQ(body(call("POST", "/api/project/a/module/palette/enable"))["enabled"], true);
  const http::Reply missing = call("POST", "/api/project/zz/module/palette/enable");
  EXPECT_EQ(missing.status, 404);
  // Module refusals keep the success false field alongside the error text.
  EXPECT_EQ(body(missing), (Json{{"success", false}, {"error", "Blotter not found"}}));
  write_file(context.data / "broken" / "orvex_blotter.json", "{");
  const http::Reply broken = call("POST", "/api/project/broken/module/palette/enable");
  // An unparsable blotter is a failure, not a refusal, and answers 500.
  EXPECT_EQ(broken.status, 500);
  EXPECT_EQ(body(broken)["success"], false);
  // The ghost check echoes the project name back, space included, with a fixed message.
  EXPECT_EQ(body(call("GET", "/api/storage/check-ghost/old site")),
            (Json{{"project_name", "old site"},
                  {"check_client_storage", true},
                  {"message", "Check localStorage on client for ghost data"}}));
}

}  // namespace
}  // namespace orvex::manage
