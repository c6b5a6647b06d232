// The session-state endpoints and the trash list as the pages use them: the current project
// as plain text, the recent list it feeds, a damaged state file kept aside, and the
// registry records that count as trashed.
#include <gtest/gtest.h>

#include <fstream>

#include "core/json_io.h"
#include "support/server_fixture.h"

namespace orvex {
namespace {

using core::Json;
using testing::ServerProcess;
namespace fs = std::filesystem;

// Fixture over the ServerTest base, whose `server` gives the data root, the project data folder
// and an HTTP client; every test here begins with no state file.
class ProjectModelTest : public testing::ServerTest {
 protected:
  // Without this, a state file left by an earlier test would be read, and the first expectation of
  // "NONE" or of an empty recent list would not hold.
  void SetUp() override { fs::remove(micro_dot()); }

  // The state file sits directly in the data root, one level above the `data()` folder that holds
  // the project folders.
  static fs::path micro_dot() { return server->data_root() / ".micro-dot"; }

  // Returns "" when no answer arrives, so the caller's comparison fails instead of the null result
  // being dereferenced. The Content-Type check uses rfind(..., 0) == 0 as a prefix test, so
  // "text/plain; charset=..." also passes.
  static std::string get_current() {
    auto response = server->client()->Get("/.micro-dot");
    EXPECT_TRUE(response);
    if (!response) return "";
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->get_header_value("Content-Type").rfind("text/plain", 0), 0u);
    return response->body;
  }

  // Sends the name as a raw text/plain body, not as JSON, and returns the parsed JSON answer, or a
  // null Json when no answer arrives.
  static Json post_current(const std::string& body) {
    auto response = server->client()->Post("/.micro-dot", body, "text/plain");
    EXPECT_TRUE(response);
    if (!response) return Json();
    EXPECT_EQ(response->status, 200);
    return Json::parse(response->body);
  }

  // Reads the file straight from disk, so the tests check what was stored and not only what the
  // endpoint reports; a read error's text is added to the failure message.
  static Json state() {
    std::string error;
    auto value = core::read_json_file(micro_dot(), &error);
    EXPECT_TRUE(value) << error;
    return value ? *value : Json();
  }

  // Any "dev_project" or "project_type" keys already in `blotter` are overwritten. The empty
  // "<name>_trip" folder is created beside the project folder.
  static void make_project(const std::string& name, Json blotter) {
    blotter["dev_project"] = name;
    blotter["project_type"] = "html";
    core::write_json_file(server->data() / name / "orvex_blotter.json", blotter);
    fs::create_directories(server->data() / (name + "_trip"));
  }

};

// Posting "  my-site\n" gives "my-site", so surrounding whitespace is trimmed. "NEW" then becomes
// current but stays out of the recent list, and "NONE" is stored as a JSON null.
TEST_F(ProjectModelTest, CurrentProjectRoundTrip) {
  EXPECT_EQ(get_current(), "NONE");
  EXPECT_EQ(post_current("  my-site\n"), (Json{{"success", true}}));
  EXPECT_EQ(get_current(), "my-site");
  EXPECT_EQ(state()["current_project"], "my-site");
  EXPECT_EQ(state()["recent_projects"], Json{"my-site"});
  EXPECT_EQ(state()["orvex_version"], "1.0.0");

  EXPECT_EQ(post_current("NEW"), (Json{{"success", true}}));
  EXPECT_EQ(get_current(), "NEW");
  EXPECT_EQ(state()["recent_projects"], Json{"my-site"});

  EXPECT_EQ(post_current("NONE"), (Json{{"success", true}}));
  EXPECT_EQ(get_current(), "NONE");
  EXPECT_EQ(state()["current_project"], nullptr);
}

TEST_F(ProjectModelTest, RecentListKeepsTheTenNewest) {
  // Eleven posts give site-11 down to site-2: the newest comes first and site-1 is dropped.
  // Posting site-4 again moves it to the front without a second copy, and the length stays 10.
  for (int i = 1; i <= 11; ++i) post_current("site-" + std::to_string(i));
  Json expected = Json::array();
  for (int i = 11; i >= 2; --i) expected.push_back("site-" + std::to_string(i));
  EXPECT_EQ(state()["recent_projects"], expected);
  post_current("site-4");
  const Json recent = state()["recent_projects"];
  EXPECT_EQ(recent.size(), 10u);
  EXPECT_EQ(recent[0], "site-4");
  EXPECT_EQ(std::count(recent.begin(), recent.end(), Json("site-4")), 1);
}

TEST_F(ProjectModelTest, OlderPlainTextFileIsReadAndTurnedIntoJson) {
  // A bare name with no JSON is still read as the current project; the next write replaces the
  // file with JSON and keeps the old name in the recent list.
  std::ofstream(micro_dot()) << "old-site\n";
  EXPECT_EQ(get_current(), "old-site");
  post_current("NEW");
  EXPECT_EQ(state()["recent_projects"], Json{"old-site"});
}

TEST_F(ProjectModelTest, DamagedFileIsKeptAsideBeforeTheNextWrite) {
  // Truncated JSON: the object and array are never closed.
  const std::string damaged = "{\"trashed_projects\": [{\"dev_project\": \"keep-me\"";
  std::ofstream(micro_dot()) << damaged;
  // An unreadable file reads as no current project, not as an error answer.
  EXPECT_EQ(get_current(), "NONE");
  EXPECT_EQ(post_current("fresh"), (Json{{"success", true}}));
  EXPECT_EQ(get_current(), "fresh");
  fs::path kept;
  // The kept copy has an unknown suffix after ".micro-dot.damaged-", so the folder is scanned for
  // that prefix; the last match wins.
  for (const auto& entry : fs::directory_iterator(server->data_root())) {
    if (entry.path().filename().string().rfind(".micro-dot.damaged-", 0) == 0) kept = entry.path();
  }
  ASSERT_FALSE(kept.empty());
  std::ifstream in(kept);
  // The kept copy must be byte for byte the damaged text.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damaged);
  // Both log lines are awaited, the first for up to 5000 ms and the second for 1000 ms; the full
  // output is printed on failure.
  EXPECT_TRUE(server->wait_for_output(" Kept unreadable .micro-dot as " + kept.string(), 5000)) << server->output();
  EXPECT_TRUE(server->wait_for_output(" Error reading .micro-dot: ", 1000));
}

TEST_F(ProjectModelTest, TrashedProjectsComeFromTheLoadedRegistry) {
  // Of the four projects only two are expected as trashed: "trash-status" set to "trashed", and
  // "is_trashed" set to true. An "is_trashed" of 1 does not count.
  make_project("active-one", Json::object());
  make_project("binned", {{"trash-status", "trashed"}, {"trashed-at", "2024-05-01T10:00:00"}});
  make_project("flagged", {{"is_trashed", true}});
  make_project("numeric", {{"is_trashed", 1}});
  fs::remove(server->data() / "project_registry.json");  // the next load rebuilds it from the blotters

  auto response = server->client()->Get("/api/projects/trashed");
  ASSERT_TRUE(response);
  ASSERT_EQ(response->status, 200) << response->body;
  const Json answer = Json::parse(response->body);
  // `count` must match the two listed items.
  ASSERT_EQ(answer["count"], 2);
  std::vector<std::string> names;
  for (const Json& item : answer["trash_items"]) names.push_back(item["dev_project"]);
  EXPECT_EQ(names, (std::vector<std::string>{"binned", "flagged"}));
  // In the answer the hyphenated blotter keys come back with underscores, and is_trashed is true.
  const Json& binned = answer["trash_items"][0];
  EXPECT_EQ(binned["is_trashed"], true);
  EXPECT_EQ(binned["trash_status"], "trashed");
  EXPECT_EQ(binned["trashed_at"], "2024-05-01T10:00:00");
  // The subdomain preview URL is the project name under localhost with the server's port.
  EXPECT_EQ(binned["preview_urls"]["subdomain"],
            "http://binned.localhost:" + std::to_string(server->port()) + "/");
  // "flagged" is listed through is_trashed alone, yet its trash_status still reads "active".
  EXPECT_EQ(answer["trash_items"][1]["trash_status"], "active");
}

}  // namespace
}  // namespace orvex
