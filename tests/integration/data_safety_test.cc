// Data that must never be lost or leaked, checked over HTTP against the real binary: one
// project's folder is never another's trip folder, snapshots are never replaced and only
// snapshot files answer to snapshot ids, odd labels and session bodies are refused, and a
// project's preview page cannot act on the rest of the workbench.
#include <gtest/gtest.h>

#include <fstream>

#include "core/json_io.h"
#include "support/server_fixture.h"

namespace orvex {
namespace {

using core::Json;
using testing::ServerProcess;
namespace fs = std::filesystem;

// Checks the server binary over HTTP against the rules that guard project data. A project name may
// not clash with another project's trip folder, snapshot ids may not collide or name other files,
// labels and session bodies are validated, and a preview page's origin is confined to its own
// project. Answer reduces an httplib result to status and body, with status 0 and an empty body
// when nothing came back, and json() yields a null Json for an unparsable body, so assertions fail
// instead of throwing. Most tests seed a project by writing its source/index.html straight into
// data() and then call the time-machine routes. The last test writes its data before starting its
// own ServerProcess.
struct Answer {
  int status = 0;
  std::string body;
  Json json() const { return core::parse_json(body).value_or(Json()); }
};

Answer answer_of(const httplib::Result& result) {
  return result ? Answer{result->status, result->body} : Answer{};
}

class DataSafetyTest : public testing::ServerTest {
 protected:
  // Headers are optional so a test can send Origin or Sec-Fetch-Site together with the form.
  static Answer post(const std::string& path, const httplib::Params& form = {}, const httplib::Headers& headers = {}) {
    return answer_of(server->client()->Post(path, headers, form));
  }
  static Answer get(const std::string& path) { return answer_of(server->client()->Get(path)); }
  // The name serves as both the display name and the devProject id.
  static Answer create(const std::string& name) {
    return post("/create-project", {{"projectName", name}, {"projectType", "html"}, {"devProject", name}});
  }
  // Parent folders are created first, and binary mode writes the bytes unchanged.
  static void put(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  // "<missing>" stands in for an absent file, so a file that vanished compares unequal to its
  // earlier text.
  static std::string read(const fs::path& path) { return core::read_text_file(path).value_or("<missing>"); }
  static fs::path data() { return server->data(); }
  std::string preview_origin(const std::string& label) const {
    return "http://" + label + ".localhost:" + std::to_string(server->port());
  }
};

TEST_F(DataSafetyTest, AProjectFolderIsNeverAnotherProjectsTripFolder) {
  // zeta_trip is created first, so that a later "zeta" would need zeta_trip as its trip folder.
  ASSERT_EQ(create("zeta_trip").status, 200);
  const fs::path other_page = data() / "zeta_trip" / "source" / "index.html";
  const std::string other_text = read(other_page);

  // Creating "zeta" would copy its site into zeta_trip: refused, and nothing is written.
  const Answer refused = create("zeta");
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.json()["error"],
            "Cannot create project 'zeta': its preview folder zeta_trip is the project 'zeta_trip'");
  EXPECT_EQ(refused.json()["dev_project"], "");
  EXPECT_FALSE(fs::exists(data() / "zeta"));

  // A "zeta" left from older data (registered, trashed) is removed without touching zeta_trip.
  for (const std::string how : {"permanent", "remove"}) {
    SCOPED_TRACE(how);
    core::write_json_file(data() / "zeta" / "orvex_blotter.json",
                          Json{{"dev_project", "zeta"}, {"project_type", "html"}, {"is_trashed", true}});
    Json registry = *core::read_json_file(data() / "project_registry.json");
    registry["projects"]["zeta"] = Json{{"dev_project", "zeta"}, {"project_type", "html"}};
    core::write_json_file(data() / "project_registry.json", registry);
    auto client = server->client();
    auto done = client->Delete("/api/project/zeta/" + how);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->status, 200) << done->body;
    EXPECT_FALSE(fs::exists(data() / "zeta"));
    EXPECT_EQ(read(other_page), other_text);
    EXPECT_TRUE(fs::exists(data() / "zeta_trip" / "orvex_blotter.json"));
  }
  // The other way round: a name that is an existing project's trip folder.
  core::write_json_file(data() / "owner" / "orvex_blotter.json", Json{{"dev_project", "owner"}, {"project_type", "html"}});
  const Answer owner = create("owner_trip");
  EXPECT_EQ(owner.status, 400);
  EXPECT_EQ(owner.json()["error"], "Cannot create project 'owner_trip': the name is the preview folder of project 'owner'");
}

TEST_F(DataSafetyTest, MalformedBaseConfigurationAnswersAnEmptyIdentifier) {
  const fs::path base = server->data_root() / "orvex_base_config.json";
  const std::string saved = read(base);
  put(base, "{not json");
  const Answer answer = create("broken-base");
  // The saved config is written back right after the request, before any assertion, so later
  // requests see the config as it was before this test.
  put(base, saved);
  EXPECT_EQ(answer.status, 400);
  EXPECT_EQ(answer.json()["success"], false);
  EXPECT_EQ(answer.json()["dev_project"], "");
  EXPECT_FALSE(answer.json()["error"].get<std::string>().empty());
}

TEST_F(DataSafetyTest, SnapshotsAnsweredAsTakenAllExist) {
  put(data() / "burst" / "source" / "index.html", "<h1>x</h1>");
  const std::string api = "/api/project/burst/time-machine/";
  std::vector<std::string> ids;
  // Five snapshots are taken in quick succession with the same label. Each id must have its own
  // file and be distinct, and the listing must count five, so none has replaced another.
  for (int i = 0; i < 5; ++i) {
    const Answer answer = post(api + "snapshot", {{"label", "same"}});
    ASSERT_EQ(answer.status, 200) << answer.body;
    ids.push_back(answer.json()["id"]);
  }
  for (const std::string& id : ids) {
    EXPECT_TRUE(fs::exists(data() / "burst" / "change_tracking" / (id + ".json"))) << id;
    // Every id has the same length as the sample, so the ids must be kept apart without being
    // lengthened.
    EXPECT_EQ(id.size(), std::string("same_20250131_140509").size()) << "the identifier keeps its form";
  }
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
  EXPECT_EQ(get(api + "snapshots").json()["snapshots"].size(), ids.size());
}

TEST_F(DataSafetyTest, OnlySnapshotFilesAnswerToSnapshotIds) {
  put(data() / "ids" / "source" / "index.html", "<h1>x</h1>");
  const std::string api = "/api/project/ids/time-machine/";
  const std::string id = post(api + "snapshot").json()["id"];
  ASSERT_EQ(post(api + "milestone/mark", {{"snapshotId", id}}).status, 200);
  const fs::path milestones = data() / "ids" / "change_tracking" / "MILESTONES.json";
  const std::string before = read(milestones);
  // MILESTONES.json sits in change_tracking next to the snapshots. The id "MILESTONES" must answer
  // 404 on every route, under both the project base and the orvex base, and the file must stay
  // byte for byte as it was.
  for (const std::string& base : {api, std::string("/api/orvex/time-machine/")}) {
    SCOPED_TRACE(base);
    EXPECT_EQ(post(base + "delete-snapshot", {{"snapshotId", "MILESTONES"}}).status, 404);
    EXPECT_EQ(post(base + "milestone/mark", {{"snapshotId", "MILESTONES"}}).status, 404);
    EXPECT_EQ(post(base + "restore-file", {{"snapshotId", "MILESTONES"}, {"filePath", "x"}}).status, 404);
    const Answer diff = get(base + "diff-file?before=MILESTONES&after=" + id + "&path=source/index.html");
    EXPECT_EQ(diff.status, 404);
    EXPECT_EQ(diff.json(), (Json{{"detail", "Snapshot not found"}}));
  }
  EXPECT_EQ(read(milestones), before);
}

TEST_F(DataSafetyTest, LabelsThatCannotBeAFileNamePartAreRefused) {
  put(data() / "labels" / "source" / "index.html", "<h1>x</h1>");
  for (const std::string& base : {std::string("/api/project/labels/time-machine/"), std::string("/api/orvex/time-machine/")}) {
    // The rejected labels are 300 bytes long, start with a dot, are "..", or contain a slash. Each
    // error must start with "Invalid label: " (rfind at position 0).
    for (const std::string& label : {std::string(300, 'a'), std::string(".x"), std::string(".."), std::string("a/b")}) {
      SCOPED_TRACE(base + " label of " + std::to_string(label.size()) + " bytes: " + label.substr(0, 10));
      const Answer answer = post(base + "snapshot", {{"label", label}});
      EXPECT_EQ(answer.status, 400) << answer.body;
      EXPECT_EQ(answer.json()["success"], false);
      EXPECT_EQ(answer.json()["error"].get<std::string>().rfind("Invalid label: ", 0), 0u) << answer.body;
    }
  }
  // No refused label leaves a file behind: change_tracking is either absent or empty.
  EXPECT_FALSE(fs::exists(data() / "labels" / "change_tracking") && !fs::is_empty(data() / "labels" / "change_tracking"));
}

TEST_F(DataSafetyTest, SessionBodiesThatCannotBeAProjectNameAreRefused) {
  auto client = server->client();
  // "kept-site" is stored first, so that each refusal below can be shown to leave it in place.
  ASSERT_EQ(client->Post("/.micro-dot", "kept-site", "text/plain")->status, 200);
  const std::vector<std::pair<std::string, int>> cases = {
      {std::string(100000, 'x'), 413}, {std::string("a\0b", 3), 400}, {"a/b", 400}, {"..\\x", 400}, {"\xff\xfe", 400}};
  for (const auto& [body, status] : cases) {
    auto answer = client->Post("/.micro-dot", body, "text/plain");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, status) << body.substr(0, 10);
    EXPECT_EQ(Json::parse(answer->body)["success"], false);
  }
  EXPECT_EQ(client->Get("/.micro-dot")->body, "kept-site");
  // Blanks and commas are accepted, so the check refuses only the cases above and does not require
  // a slug.
  ASSERT_EQ(client->Post("/.micro-dot", "any other text, even with blanks", "text/plain")->status, 200);
  EXPECT_EQ(client->Get("/.micro-dot")->body, "any other text, even with blanks");
}

TEST_F(DataSafetyTest, APreviewPageActsOnlyOnItsOwnProject) {
  put(data() / "mine" / "source" / "index.html", "<h1>mine</h1>");
  put(data() / "theirs" / "orvex_blotter.json", R"({"dev_project": "theirs", "project_type": "html"})");
  // With the Origin of mine's preview, a snapshot of mine succeeds, but trashing theirs and both
  // shutdown routes get 403. A Sec-Fetch-Site of cross-site is refused the same way. Afterwards
  // theirs is untrashed and the server still answers.
  const httplib::Headers from_mine = {{"Origin", preview_origin("mine")}};
  EXPECT_EQ(post("/api/project/mine/time-machine/snapshot", {}, from_mine).status, 200);
  EXPECT_EQ(post("/api/project/theirs/trash", {}, from_mine).status, 403);
  EXPECT_EQ(post("/api/system/shutdown", {}, from_mine).status, 403);
  EXPECT_EQ(post("/api/shutdown", {}, from_mine).status, 403);
  EXPECT_EQ(post("/api/project/theirs/trash", {}, {{"Sec-Fetch-Site", "cross-site"}}).status, 403);
  EXPECT_FALSE(core::read_json_file(data() / "theirs" / "orvex_blotter.json")->contains("is_trashed"));
  EXPECT_EQ(get("/api/server-session").status, 200) << "still running";
  EXPECT_EQ(post("/api/project/theirs/trash", {}, {{"Origin", "http://localhost:" + std::to_string(server->port())}}).status,
            200)
      << "the workbench's own pages keep full access";
}

// The registry is written empty while half-made's blotter exists, both before start, so the
// listing can only find half-made by scanning the folders.
TEST(DataSafetyRestart, ProjectFoldersMissingFromTheRegistryAreListedAfterARestart) {
  ServerProcess server;
  const fs::path data = server.data();
  core::write_json_file(data / "project_registry.json", Json{{"projects", Json::object()}});
  core::write_json_file(data / "half-made" / "orvex_blotter.json",
                        Json{{"dev_project", "half-made"}, {"project_type", "html"}, {"status", "initialized"}});
  ASSERT_TRUE(server.start()) << server.output();
  auto answer = server.client()->Get("/api/projects");
  ASSERT_TRUE(answer);
  EXPECT_TRUE(Json::parse(answer->body)["projects"].contains("half-made")) << answer->body;
  EXPECT_EQ(server.client()->Get("/api/project/half-made")->status, 200);
}

}  // namespace
}  // namespace orvex
