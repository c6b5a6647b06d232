// The waypoint universe kept by the running server between requests: imports change only
// the records they touch, and the file on disk stays the truth when another program
// changes, damages or removes it between two requests.
#include <gtest/gtest.h>

#include "core/json_io.h"
#include "support/server_fixture.h"

namespace orvex {
namespace {

using core::Json;
namespace fs = std::filesystem;

Json gallery(const std::string& id, const std::vector<std::pair<std::string, std::vector<std::string>>>& points) {
  Json list = Json::array();
  for (const auto& [title, terms] : points) list.push_back(Json{{"title", title}, {"infoTerms", terms}});
  return Json{{"gallery_id", id}, {"gallery_data", {{"photos", {Json{{"filename", "a.jpg"}, {"sub-points", list}}}}}}};
}

class UniverseServerTest : public ::testing::Test {
 protected:
  fs::path file() const { return server.data() / "waypoint-universe" / "waypoint-universe.json"; }
  std::string text() const { return *core::read_text_file(file()); }
  void start() { ASSERT_TRUE(server.start()) << server.output(); }

  Json call(const std::string& method, const std::string& path, const Json& body = Json()) {
    auto client = server.client();
    httplib::Result result = method == "GET" ? client->Get(path) : client->Post(path, body.dump(), "application/json");
    EXPECT_TRUE(result) << method << " " << path;
    if (!result) return Json();
    EXPECT_EQ(result->status, 200) << result->body;
    return core::parse_json(result->body).value_or(Json());
  }
  std::vector<std::string> titles(const std::string& query) {
    std::vector<std::string> found;
    const Json answer = call("GET", "/api/waypoint-universe/search?query=" + query + "&limit=50");
    for (const Json& hit : answer["results"]) {
      found.push_back(hit["title"]);
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  testing::ServerProcess server;
};

// A universe written by another program: compact, with members of its own.
const char* kOwnFile = R"({"metadata":{"version":"1.0","total_waypoints":2,"total_galleries":1,"note":"mine"},
  "waypoints":[{"title":"Old pier","infoTerms":["pier","sea"],"id":"wp-old-pier","frequency":1,"sources":[],
                "variants":[],"connections":[],"mood":"calm"},
               {"title":"Dune","infoTerms":["sand"],"id":"wp-dune","frequency":1,"sources":[],"variants":[],"connections":[]}],
  "term_index":{},"galleries":[{"gallery_id":"first","user_id":"anonymous","waypoint_count":2,"created":"then"}]})";

TEST_F(UniverseServerTest, ImportsKeepUnknownMembersAndTheBytesOfUntouchedRecords) {
  fs::create_directories(file().parent_path());
  core::write_text_file(file(), kOwnFile);
  start();
  EXPECT_EQ(call("GET", "/api/waypoint-universe/stats")["stats"]["metadata"]["note"], "mine");
  Json imported = call("POST", "/api/waypoint-universe/import", gallery("g1", {{"Lighthouse", {"sea", "light"}}}));
  EXPECT_EQ(imported["results"]["new_waypoints"], 1);
  const Json first = *core::read_json_file(file());
  EXPECT_EQ(text(), core::dump_json(first, true)) << "written whole in the system's own form";
  EXPECT_EQ(first["waypoints"][0]["mood"], "calm");
  EXPECT_EQ(first["metadata"]["note"], "mine");
  EXPECT_EQ(first["waypoints"][0]["connections"][0]["waypoint_id"], first["waypoints"][2]["id"]);

  // The next import touches the pier (a shared term) and leaves the dune's record as it was.
  std::string dune_indented = "\n    ";
  for (char c : core::dump_json(first["waypoints"][1], true)) dune_indented += c == '\n' ? std::string("\n    ") : std::string(1, c);
  ASSERT_NE(text().find(dune_indented), std::string::npos);
  imported = call("POST", "/api/waypoint-universe/import", gallery("g2", {{"Harbour", {"pier", "boats"}}}));
  EXPECT_EQ(imported["results"]["new_waypoints"], 1);
  const Json second = *core::read_json_file(file());
  EXPECT_EQ(text(), core::dump_json(second, true));
  EXPECT_NE(text().find(dune_indented), std::string::npos);
  EXPECT_EQ(second["waypoints"][0]["connections"].size(), 2u);
  EXPECT_EQ(second["waypoints"][1], first["waypoints"][1]);
  EXPECT_EQ(titles("pier"), (std::vector<std::string>{"Harbour", "Old pier"}));
}

TEST_F(UniverseServerTest, FileChangedDamagedOrRemovedBetweenRequestsIsReadAgain) {
  start();
  call("POST", "/api/waypoint-universe/import", gallery("g1", {{"Lighthouse", {"sea"}}}));
  EXPECT_EQ(titles("sea"), std::vector<std::string>{"Lighthouse"});

  // Another program replaces the file: the next answers come from it, and the next import
  // adds to it.
  core::write_text_file(file(), kOwnFile);
  EXPECT_EQ(titles("sea"), std::vector<std::string>{"Old pier"});
  call("POST", "/api/waypoint-universe/import", gallery("g2", {{"Cliff", {"sea", "rock"}}}));
  EXPECT_EQ(titles("sea"), (std::vector<std::string>{"Cliff", "Old pier"}));
  EXPECT_EQ(core::read_json_file(file())->at("waypoints").size(), 3u);

  // Damaged: kept aside, and the universe starts empty as at a start with such a file.
  core::write_text_file(file(), "{\"waypoints\": [");
  EXPECT_TRUE(titles("sea").empty());
  int kept = 0;
  for (const auto& entry : fs::directory_iterator(file().parent_path())) {
    kept += entry.path().filename().string().find(".damaged-") != std::string::npos;
  }
  EXPECT_EQ(kept, 1);
  EXPECT_NE(server.output().find(" Kept unreadable waypoint-universe.json as "), std::string::npos);

  call("POST", "/api/waypoint-universe/import", gallery("g3", {{"Bay", {"sea"}}}));
  EXPECT_EQ(titles("sea"), std::vector<std::string>{"Bay"});
  fs::remove(file());
  EXPECT_EQ(call("GET", "/api/waypoint-universe/stats")["stats"]["total_waypoints"], 0);
}

}  // namespace
}  // namespace orvex
