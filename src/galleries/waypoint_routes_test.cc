// The waypoint routes answer refusals and failures alike as a failed edit (200, success
// false), but only a failure of the edit itself is written to the console.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "galleries/gallery_edit.h"
#include "galleries/routes.h"
#include "http/pipeline.h"
#include "projects/model_test_context.h"

namespace orvex::galleries {
namespace {

// Each test starts with a gallery project "trips", whose first copy holds one photo "a.png", and a
// react project "site" for the project check.
class WaypointRoutesTest : public projects::test::ModelTest {
 protected:
  void SetUp() override {
    pipeline.loop = &context.loop;
    register_waypoint_routes(pipeline.router, context);
    make_project("trips", Json{{"project_type", "gallery"}});
    make_project("site", Json{{"project_type", "react"}});
    core::write_json_file(gallery_copy_paths(context, "trips")[0],
                          Json::parse(R"({"photos":[{"filename":"a.png"}]})"));
    check_gallery_project(context, "trips");  // the registry is built (and says so) before any call
  }

  // The answer and what the request wrote to the console.
  std::pair<http::Reply, std::string> call(const std::string& method, const std::string& path,
                                           const std::string& body = "") {
    // raw is reset on every call so that no method, path or body carries over from the previous
    // request.
    raw = httplib::Request();
    raw.method = method;
    raw.target = path;
    raw.path = path;
    raw.body = body;
    http::Request request(raw);
    std::ostringstream console;
    // The console is captured only while the pipeline handles the request, then restored before
    // the reply is returned.
    std::streambuf* kept = std::cout.rdbuf(console.rdbuf());
    http::Reply reply = pipeline.handle(request);
    std::cout.rdbuf(kept);
    return {reply, console.str()};
  }

  http::Pipeline pipeline;
  httplib::Request raw;
};

// The cases cover a broken body, an empty filename, and an unknown photo on both save and read. A
// case with an empty error leaves the error text unchecked, but every case must still have an
// "error" member.
TEST_F(WaypointRoutesTest, OnlyAFailedEditIsWrittenToTheConsole) {
  struct Case { std::string method, path, body, error, console; };
  const std::string save = "/api/gallery/trips/waypoints/save";
  for (const Case& c : std::vector<Case>{
           {"PUT", save, "{", "", ""},
           {"PUT", save, R"({"filename":""})", "Filename is required", ""},
           {"PUT", save, R"({"filename":"zz.png"})", "Photo not found: zz.png",
            " Error saving waypoints: Photo not found: zz.png\n"},
           {"GET", "/api/gallery/trips/waypoints/zz.png", "", "Photo not found: zz.png",
            " Error getting waypoints: Photo not found: zz.png\n"},
       }) {
    const auto [reply, console] = call(c.method, c.path, c.body);
    // Refusals and failures alike answer with status 200.
    EXPECT_EQ(reply.status, 200) << c.path << " " << c.body;
    const Json answer = Json::parse(reply.body);
    // Defaulting to true makes a reply without "success" fail the check.
    EXPECT_EQ(answer.value("success", true), false) << c.path << " " << c.body;
    ASSERT_TRUE(answer.contains("error")) << reply.body;
    if (!c.error.empty()) {
      EXPECT_EQ(answer["error"], c.error) << c.path << " " << c.body;
    }
    // Console output is expected only for the two unknown-photo cases, each with its route's
    // prefix.
    EXPECT_EQ(console, c.console) << c.path << " " << c.body;
  }
}

// A project of the wrong type is answered by the project check itself, as 400 with a detail, not
// as a failed edit.
TEST_F(WaypointRoutesTest, ProjectCheckKeepsItsDetailAnswer) {
  const auto [reply, console] = call("PUT", "/api/gallery/site/trip/update", "{}");
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(Json::parse(reply.body), Json::parse(R"({"detail":"Not a Gallery project"})"));
}

}  // namespace
}  // namespace orvex::galleries
