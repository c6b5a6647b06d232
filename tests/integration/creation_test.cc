// Creating projects through POST /create-project, as the main form does.
#include <gtest/gtest.h>

#include <fstream>

#include "core/json_io.h"
#include "core/run_command.h"
#include "support/server_fixture.h"

namespace orvex {
namespace {

using core::Json;
using testing::ServerProcess;
namespace fs = std::filesystem;

// Posts the creation form to a running server and checks everything a project leaves behind: the
// answer fields, folders, trip page, blotter, git folder, preview, session value, registry,
// listing and logs, followed by the refusals and the answers for an unknown project. json_of
// dereferences the result, so it expects the request to have been answered. CreationTest adds
// nothing to ServerTest, and its tests reach the server through the inherited server. The last
// test starts its own ServerProcess whose code root holds only templates and static, so the
// starter's source cannot be found.
Json json_of(const httplib::Result& answer) { return Json::parse(answer->body); }

httplib::Result create(ServerProcess& server, const httplib::Params& form) {
  return server.client()->Post("/create-project", form);
}

class CreationTest : public testing::ServerTest {
 protected:
};

TEST_F(CreationTest, EachStarterBecomesACompleteProject) {
  // Each starter type is paired with the page expected in its trip folder; the gallery puts its
  // page under timeline/.
  const std::vector<std::pair<std::string, std::string>> types = {
      {"react", "index.html"}, {"html", "index.html"}, {"gallery", "timeline/index.html"}, {"tutorial", "index.html"}};
  for (const auto& [type, page] : types) {
    SCOPED_TRACE(type);
    const std::string id = type + "-site";
    auto answer = create(*server, {{"projectName", "My " + type}, {"projectType", type}, {"devProject", id}});
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200) << answer->body;
    Json body = json_of(answer);
    const std::string preview = "http://" + id + ".localhost:" + std::to_string(server->port()) + "/";
    EXPECT_EQ(body["success"], true);
    EXPECT_EQ(body["dev_project"], id);
    EXPECT_EQ(body["message"], "Project created successfully");
    EXPECT_EQ(body["project"]["status"], "completed");
    EXPECT_EQ(body["redirect_url"], preview);
    EXPECT_EQ(body["preview_url"], preview);
    EXPECT_EQ(body["dashboard_url"], "/project/" + id);

    const fs::path project = server->data() / id;
    for (const char* folder : {"source", "keys", "config", "environment"}) EXPECT_TRUE(fs::is_directory(project / folder));
    EXPECT_TRUE(fs::is_regular_file(server->data() / (id + "_trip") / page));
    auto blotter = core::read_json_file(project / "orvex_blotter.json");
    ASSERT_TRUE(blotter);
    // The answer reports "completed", but the blotter still holds "initialized".
    EXPECT_EQ((*blotter)["status"], "initialized") << "the blotter keeps the status it had when written";
    EXPECT_EQ((*blotter)["project_type"], type);

    auto trip_index = core::read_text_file(server->data() / (id + "_trip") / "index.html").value_or("");
    // Once the trip page is written, the CURRENT_PROJECT placeholder must already be replaced.
    EXPECT_EQ(trip_index.find("CURRENT_PROJECT"), std::string::npos);
    EXPECT_EQ(trip_index.find("orvex-next-steps_" + type + "\"></div>"), std::string::npos)
        << "the next-steps marker is replaced where a snippet exists";

    EXPECT_TRUE(fs::is_directory(project / "source" / ".git"));
    EXPECT_EQ((*blotter)["git_status"], "configured");

    // The project is previewed by its Host; if the text "No build at" is absent, a built page was
    // served.
    auto previewed = server->client()->Get("/", {{"Host", id + ".localhost:" + std::to_string(server->port())}});
    EXPECT_EQ(previewed->status, 200);
    EXPECT_EQ(previewed->body.find("No build at"), std::string::npos);

    // After each creation, /.micro-dot answers that project's id.
    auto state = server->client()->Get("/.micro-dot");
    EXPECT_EQ(state->body, id);
  }
  auto registry = core::read_json_file(server->data() / "project_registry.json");
  ASSERT_TRUE(registry);
  for (const auto& [type, page] : types) EXPECT_TRUE((*registry)["projects"].contains(type + "-site")) << type;

  // A new project is ready as it stands, except React, whose packages wait for an install
  // in the project folder (the starter's package.json there); each has a home page on top.
  Json listed = json_of(server->client()->Get("/api/projects"))["projects"];
  for (const auto& [type, page] : types) {
    SCOPED_TRACE(type);
    const Json& record = listed[type + "-site"];
    // Only the react project waits for an install; every other type is listed as ready.
    EXPECT_EQ(record["is_ready"], type != "react");
    EXPECT_EQ(record["needs_install"], type == "react");
    EXPECT_TRUE(fs::is_regular_file(server->data() / (type + "-site") / "index.html"));
  }

  auto project = server->client()->Get("/api/project/html-site");
  EXPECT_EQ(project->status, 200);
  EXPECT_EQ(json_of(project)["project"]["dev_project"], "html-site");
  EXPECT_FALSE(json_of(project)["logs"].empty());
  auto logs = json_of(server->client()->Get("/project/html-site/logs"));
  EXPECT_EQ(logs["dev_project"], "html-site");
  // The last log entry of a finished creation is this message, leading blank included.
  EXPECT_EQ(logs["logs"].back()["message"], " Project creation completed successfully!");
}

TEST_F(CreationTest, RefusalsAnswer400WithTheirText) {
  // Without devProject the form is refused, and the answer carries an empty dev_project.
  auto missing = create(*server, {{"projectName", "No id"}, {"projectType", "html"}});
  EXPECT_EQ(missing->status, 400);
  EXPECT_EQ(json_of(missing)["error"], "dev_project is required - user must restart signup");
  EXPECT_EQ(json_of(missing)["dev_project"], "");

  auto vue = create(*server, {{"projectName", "Vue"}, {"projectType", "vue"}, {"devProject", "vue-site"}});
  EXPECT_EQ(vue->status, 400);
  EXPECT_EQ(json_of(vue)["error"], "Invalid project type: vue");
  EXPECT_EQ(json_of(vue)["success"], false);
  // The type is refused, but a blotter for vue-site is already on disk when the refusal comes.
  EXPECT_TRUE(fs::exists(server->data() / "vue-site" / "orvex_blotter.json"));

  // A base configuration that is not JSON fails like a refused form: no identifier, no log.
  std::ofstream(server->data_root() / "orvex_base_config.json") << "{broken";
  auto malformed = create(*server, {{"projectName", "Broken"}, {"projectType", "html"}, {"devProject", "broken"}});
  EXPECT_EQ(malformed->status, 400);
  EXPECT_EQ(json_of(malformed)["dev_project"], "");
  EXPECT_EQ(json_of(malformed)["logs"], Json::array());
  EXPECT_FALSE(fs::exists(server->data() / "broken"));
}

TEST_F(CreationTest, UnknownProjectAnswers) {
  EXPECT_EQ(server->client()->Get("/api/project/nothing")->status, 404);
  EXPECT_EQ(server->client()->Get("/api/project/nothing")->body, R"({"error":"Project not found"})");
  auto logs = server->client()->Get("/project/nothing/logs");
  EXPECT_EQ(logs->status, 404);
  EXPECT_EQ(logs->body, R"({"detail":"Project not found"})");
}

// The code root gets only templates and static, so the html starter folder,
// orvex_html_project_source, is absent. The answer says "Unknown error", while the last log entry
// names the missing path and a blotter for "lost" is still written.
TEST(CreationWithoutStarter, FailsWithTheTemplateLogAndUnknownError) {
  testing::TempDir code_root;
  fs::copy(testing::resources_dir() / "templates", code_root.path() / "templates", fs::copy_options::recursive);
  fs::copy(testing::resources_dir() / "static", code_root.path() / "static", fs::copy_options::recursive);
  ServerProcess server;
  server.set_env("ORVEX_CODE_ROOT", code_root.path().string());
  ASSERT_TRUE(server.start()) << server.output();
  auto answer = create(server, {{"projectName", "Lost"}, {"projectType", "html"}, {"devProject", "lost"}});
  ASSERT_EQ(answer->status, 400);
  Json body = json_of(answer);
  EXPECT_EQ(body["error"], "Unknown error");
  EXPECT_EQ(body["dev_project"], "lost");
  EXPECT_EQ(body["logs"].back()["message"],
            " Template not found: " + (code_root.path() / "orvex_html_project_source").string());
  EXPECT_EQ(body["logs"].back()["status"], "error");
  EXPECT_TRUE(fs::exists(server.data() / "lost" / "orvex_blotter.json"));
}

}  // namespace
}  // namespace orvex
