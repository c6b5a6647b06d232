// Routes that name a project act only on a project: names of the data folder's other
// folders, of a trip folder, or of nothing at all are answered 404 "Project not found", and
// nothing is written for them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/disk_snapshot.h"
#include "support/server_fixture.h"

namespace orvex::testing {
namespace {

using Json = nlohmann::ordered_json;

class ProjectNamesTest : public ServerTest {
 protected:
  static void SetUpTestSuite() {
    start_server();
    auto created = server->client()->Post(
        "/create-project", httplib::Params{{"projectName", "Na"}, {"projectType", "html"}, {"devProject", "na"}});
    ASSERT_TRUE(created && created->status == 200) << (created ? created->body : "no answer");
  }
};

TEST_F(ProjectNamesTest, NamesThatAreNotProjectsAreRefusedAndNothingIsWritten) {
  auto client = server->client();
  // Names of nothing, of system folders (the universe, a trip folder) and of no folder name.
  ASSERT_TRUE(fs::is_directory(server->data() / "waypoint-universe"));
  ASSERT_TRUE(fs::is_directory(server->data() / "na_trip"));
  const struct {
    std::string method, path, body;
  } routes[] = {
      {"POST", "/api/project/{p}/create-backup", ""},
      {"POST", "/api/project/{p}/export-and-backup", ""},
      {"POST", "/api/project/{p}/dropbox/save-key", R"({"app_key": "abcdefghijklmno"})"},
      {"POST", "/api/gallery/{p}/save", R"({"photos": []})"},
      {"POST", "/api/project/{p}/sftp-public-key/prod", "{}"},
      {"GET", "/api/project/{p}/sftp-public-key/prod", ""},
      {"GET", "/api/project/{p}/download", ""},
      {"POST", "/api/project/{p}/time-machine/snapshot", "{}"},
      {"POST", "/api/project/{p}/trash", ""},
      {"GET", "/project/{p}/logs", ""},
      {"GET", "/api/project/{p}/backups", ""},
  };
  const DiskSnapshot before = snapshot_disk(server->home());
  for (const std::string name : {"keys", "tokens", "backup", "waypoint-universe", "na_trip", "A B", "nosuch"}) {
    for (const auto& route : routes) {
      std::string path = route.path;
      path.replace(path.find("{p}"), 3, name);
      httplib::Request request;
      request.method = route.method;
      request.path = path;
      request.body = route.body;
      request.set_header("Content-Type", "application/json");
      auto answer = client->send(request);
      ASSERT_TRUE(answer) << route.method << " " << path;
      EXPECT_EQ(answer->status, 404) << route.method << " " << path << ": " << answer->body;
      // In the answer form of the route's group: {"detail": ...} or {"error": ...}.
      const Json body = Json::parse(answer->body, nullptr, false);
      const std::string reason = body.is_object() ? body.value("detail", body.value("error", "")) : "";
      EXPECT_EQ(reason, "Project not found") << route.method << " " << path << ": " << answer->body;
    }
  }
  EXPECT_EQ(describe_changes(before, snapshot_disk(server->home())), "");
  // The project itself is still served.
  auto own = client->Get("/api/project/na/backups");
  ASSERT_TRUE(own);
  EXPECT_EQ(own->status, 200) << own->body;
}

TEST_F(ProjectNamesTest, RoutesThatAnswerAMissingProjectThemselvesKeepTheirAnswer) {
  auto client = server->client();
  auto project = client->Get("/api/project/nosuch");
  ASSERT_TRUE(project);
  EXPECT_EQ(project->status, 404);
  EXPECT_EQ(project->body, R"({"error":"Project not found"})");
  // ... but a folder that is no project is refused before the handler can take it for one.
  for (const auto& [method, path] : std::vector<std::pair<std::string, std::string>>{
           {"POST", "/api/project/na_trip/module/seo/enable"},
           {"DELETE", "/api/project/na_trip/remove"},
           {"GET", "/api/project/waypoint-universe"}}) {
    httplib::Request request;
    request.method = method;
    request.path = path;
    auto answer = client->send(request);
    ASSERT_TRUE(answer) << path;
    EXPECT_EQ(answer->status, 404) << path;
    EXPECT_EQ(answer->body, R"({"detail":"Project not found"})") << path;
  }
}

}  // namespace
}  // namespace orvex::testing
