// Gallery endpoints over HTTP against the real binary: the copies on disk, the answers'
// shapes and texts, the two lists, the server-made pages and the waypoint universe.
#include <gtest/gtest.h>

#include "core/json_io.h"
#include "support/server_fixture.h"

namespace orvex {
namespace {

using core::Json;
namespace fs = std::filesystem;

struct Answer {
  int status = 0;
  Json body;
  std::string text;
};

class GalleryApiTest : public ::testing::Test {
 protected:
  // Writes a project folder with a blotter that names the project and its type, plus an index
  // page. Unless `trip` is false, it also writes a sibling `<name>_trip` folder with its own page,
  // which is where `trip_copy` lives.
  void project(const std::string& name, const std::string& type, bool trip = true) {
    core::write_json_file(data() / name / "orvex_blotter.json", Json{{"dev_project", name}, {"project_type", type}});
    core::write_text_file(data() / name / "index.html", "<h1>" + name + "</h1>");
    if (trip) core::write_text_file(data() / (name + "_trip") / "index.html", "<h1>trip</h1>");
  }
  // The gallery record can sit in three places: the trip folder, the project's `source/dist` and
  // the project's `source`. The tests check which of these the server reads, writes or leaves
  // alone.
  fs::path trip_copy(const std::string& name) { return data() / (name + "_trip") / "gallery-data.json"; }
  fs::path dist_copy(const std::string& name) { return data() / name / "source" / "dist" / "gallery-data.json"; }
  fs::path source_copy(const std::string& name) { return data() / name / "source" / "gallery-data.json"; }
  // Because the ASSERT sits inside a helper, a failed start ends only this helper and not the
  // calling test. The server's console output is printed to show why it failed.
  void start() { ASSERT_TRUE(server.start()) << server.output(); }
  fs::path data() const { return server.data(); }

  // Any method other than GET or PUT is sent as POST, and every body is sent as
  // `application/json`. A new client is taken for each call.
  Answer call(const std::string& method, const std::string& path, const std::string& body = "") {
    auto client = server.client();
    httplib::Result result = method == "GET"   ? client->Get(path)
                             : method == "PUT" ? client->Put(path, body, "application/json")
                                               : client->Post(path, body, "application/json");
    // EXPECT rather than ASSERT, so a failed transport is recorded and the caller still gets an
    // Answer, with status 0 and a null body.
    EXPECT_TRUE(result) << method << " " << path;
    if (!result) return {};
    Answer answer{result->status, Json(), result->body};
    // The body stays a null Json when the answer is not JSON, as with the HTML template pages.
    // `text` always keeps the raw answer for those checks.
    if (auto parsed = core::parse_json(result->body)) answer.body = *parsed;
    return answer;
  }
  // A missing or unreadable file is recorded as a failure and gives a null Json, so later
  // comparisons fail instead of crashing.
  Json read(const fs::path& path) {
    auto value = core::read_json_file(path);
    EXPECT_TRUE(value) << path;
    return value ? *value : Json();
  }

  testing::ServerProcess server;
};

// Two photos: p1 carries a `localPath`, and p2 carries one sub-point "Old pier" with the two terms
// "pier" and "sunrise". The universe test imports this record and expects 1 new waypoint, a search
// for "PIE" to find it and `total_terms` of 2.
const char* kRecord = R"({"trip":{"title":"Coast","sub-points":[{"title":"Bay"}]},"photos":[
  {"id":"p1","filename":"a.png","title":"A","localPath":"./assets/a.png"},
  {"id":"p2","filename":"b.png","title":"B","sub-points":[{"title":"Old pier","infoTerms":["pier","sunrise"]}]}]})";

TEST_F(GalleryApiTest, EditsReachEveryCopyAndRefusalsChangeNothing) {
  project("trips", "gallery");
  project("site", "react");
  // The trip copy holds the full record, while the dist copy holds only an empty photo list, so
  // any write to the dist copy shows up as a change.
  core::write_json_file(trip_copy("trips"), Json::parse(kRecord));
  core::write_json_file(dist_copy("trips"), Json::parse(R"({"photos":[]})"));
  start();
  // Only an unknown project (404) and a wrong project type (400) use an HTTP error status. Every
  // other refusal answers 200 with `success` false and an `error` text.
  struct Case { std::string method, path, body; int status; std::string answer; };
  // Reordering by "b.png" is refused because that photo has the id p2, so its key is the id.
  // ["p1","p1"] is refused because a repeat leaves a photo out. A null `locations` or a non-object
  // `trip` gives an error text that begins with "400: ".
  for (const Case& c : std::vector<Case>{
           {"GET", "/api/gallery/nobody/photos", "", 404, R"({"detail":"Project not found"})"},
           {"GET", "/api/gallery/site/data", "", 400, R"({"detail":"Not a Gallery project"})"},
           {"PUT", "/api/gallery/trips/photos/update", R"({"updates":[]})", 200, R"({"success":true,"message":"No updates provided"})"},
           {"PUT", "/api/gallery/trips/photos/reorder", R"({"photo_order":["b.png","a.png"]})", 200,
            R"({"success":false,"error":"Invalid photo key: b.png"})"},
           {"PUT", "/api/gallery/trips/photos/reorder", R"({"photo_order":["p1","p1"]})", 200,
            R"({"success":false,"error":"New order must contain all photos"})"},
           {"PUT", "/api/gallery/trips/photos/update-subpoints", R"({"sub-points":[]})", 200,
            R"({"success":false,"error":"Filename is required"})"},
           {"PUT", "/api/gallery/trips/waypoints/save", R"({"filename":"zz.png"})", 200,
            R"({"success":false,"error":"Photo not found: zz.png"})"},
           {"PUT", "/api/gallery/trips/locations/update", R"({"locations":null})", 200,
            R"({"success":false,"error":"400: Invalid locations payload"})"},
           {"PUT", "/api/gallery/trips/trip/update", R"({"trip":[1]})", 200,
            R"({"success":false,"error":"400: Invalid trip payload"})"},
           {"PUT", "/api/gallery/site/metadata/update", R"({})", 400, R"({"detail":"Not a Gallery or Tutorial project"})"},
       }) {
    const Answer answer = call(c.method, c.path, c.body);
    // Each message carries the path and body so a failing case can be identified within the loop.
    EXPECT_EQ(answer.status, c.status) << c.path << " " << c.body;
    EXPECT_EQ(answer.body, Json::parse(c.answer)) << c.path << " " << c.body;
  }
  // The dist copy still holds exactly what was written before the loop, so none of the refusals
  // above wrote to it.
  EXPECT_EQ(read(dist_copy("trips")), Json::parse(R"({"photos":[]})")) << "refusals write nothing";

  // Only `caption` is kept (the checks further down show `size` dropped). `updated_count` counts
  // photos, not fields. The accented caption checks that UTF-8 text comes back unchanged.
  EXPECT_EQ(call("PUT", "/api/gallery/trips/photos/update",
                 R"({"updates":[{"filename":"a.png","fields":{"caption":"Crème brûlée","size":1}}]})").body,
            Json::parse(R"({"success":true,"updated_count":1})"));
  // A key may be given as an object holding an id or as a bare id. Here p2 moves to the front, and
  // `total` counts every photo in the new order.
  EXPECT_EQ(call("PUT", "/api/gallery/trips/photos/reorder", R"({"photo_order":[{"id":"p2"},"p1"]})").body,
            Json::parse(R"({"success":true,"total":2})"));
  // `days` is neither applied nor reported; only `title` appears in `updated_keys`.
  EXPECT_EQ(call("PUT", "/api/gallery/trips/trip/update", R"({"trip":{"title":"Shore","days":3}})").body,
            Json::parse(R"({"success":true,"updated_keys":["title"]})"));
  EXPECT_EQ(call("PUT", "/api/gallery/trips/waypoints/save", R"({"filename":"a.png","waypoints":[{"title":"Dune"}]})").body,
            Json::parse(R"({"success":true,"message":"Saved 1 waypoints for a.png"})"));
  const Json trip = read(trip_copy("trips"));
  // After the edits, the dist copy equals the trip copy, so each successful edit wrote both copies
  // and replaced the empty list.
  EXPECT_EQ(read(dist_copy("trips")), trip);
  // After the reorder b.png is first, so a.png sits at index 1 and carries the caption and the
  // waypoints.
  EXPECT_EQ(trip["photos"][0]["filename"], "b.png");
  EXPECT_EQ(trip["photos"][1]["caption"], "Crème brûlée");
  EXPECT_FALSE(trip["photos"][1].contains("size"));
  // Saved waypoints are stored as the photo's own `sub-points`.
  EXPECT_EQ(trip["photos"][1]["sub-points"][0]["title"], "Dune");
  // The trip's own sub-points stay as they were; photo waypoints do not touch them.
  EXPECT_EQ(trip["sub-points"], Json::parse(R"([{"title":"Bay"}])"));
  EXPECT_EQ(call("GET", "/api/gallery/trips/waypoints/a.png").body,
            Json::parse(R"({"success":true,"waypoints":[{"title":"Dune"}],"filename":"a.png"})"));
  // The edits wrote the copies that already existed but did not create the source copy.
  EXPECT_FALSE(fs::exists(source_copy("trips")));
}

TEST_F(GalleryApiTest, SaveListsAndPages) {
  project("trips", "gallery");
  project("bare", "gallery");
  // Here the record exists only in the source copy, and "bare" has no copy at all.
  core::write_json_file(source_copy("trips"), Json::parse(kRecord));
  start();
  // With no copy on disk, the data route still answers a record whose trip title is an empty
  // string.
  EXPECT_EQ(call("GET", "/api/gallery/bare/data").body["trip"]["title"], "");
  // The whole-record save stores the body as sent, whatever its shape, into the trip copy.
  const Answer saved = call("POST", "/api/gallery/trips/save", R"({"whole":"récord"})");
  EXPECT_EQ(saved.status, 200);
  EXPECT_EQ(saved.body["message"], "Gallery data saved successfully");
  EXPECT_EQ(read(trip_copy("trips")), Json::parse(R"({"whole":"récord"})"));
  // Unlike the edits, this save writes the trip copy only and does not create a dist copy.
  EXPECT_FALSE(fs::exists(dist_copy("trips")));
  // An unparsable body gives 500, not 400.
  EXPECT_EQ(call("POST", "/api/gallery/trips/save", "{oops").status, 500);

  const Json index = call("GET", "/api/gallery-index").body;
  EXPECT_EQ(index["total"], 2);
  const Json list = call("GET", "/api/galleries").body;
  ASSERT_EQ(list["total"], 2);
  for (const Json& entry : list["galleries"]) {
    if (entry["dev_project"] == "trips") {
      // After the save replaced the trip copy, "Coast" is held only by the source copy.
      EXPECT_EQ(entry["trip_title"], "Coast");
    }
  }

  const Answer wrong = call("GET", "/api/gallery/trips/template/grid");
  EXPECT_EQ(wrong.status, 400);
  // "grid" is not a template name; the refusal lists the three names in this form.
  EXPECT_EQ(wrong.body["detail"], "Invalid template type. Available: ['timeline', 'mystery-dots', 'grid-gallery']");
  // A gutter of 8 shows up in the page as `column-gap:8px`, and the photo's asset path appears in
  // the page.
  const Answer grid = call("GET", "/api/gallery/trips/template/grid-gallery?cols=4,2&gutter=8&layout=Masonry");
  EXPECT_EQ(grid.status, 200);
  EXPECT_NE(grid.text.find("column-gap:8px"), std::string::npos);
  EXPECT_NE(grid.text.find("/assets/a.png"), std::string::npos);
  // A non-numeric gutter is refused with 422.
  EXPECT_EQ(call("GET", "/api/gallery/trips/template/grid-gallery?gutter=wide").status, 422);
  const Answer exported = call("GET", "/api/gallery/trips/export?template=slides");
  // For the template name "slides", the export answers a page whose url points to the project's
  // grid page on its own `trips.localhost` host, with `export=1`.
  EXPECT_NE(exported.text.find("url=http://trips.localhost:" + std::to_string(server.port()) + "/grid/?export=1"),
            std::string::npos);
  const Answer timeline = call("GET", "/api/gallery/trips/export?template=timeline");
  EXPECT_NE(timeline.text.find("<code>trips-timeline.html</code>"), std::string::npos);
  // The timeline export names its single file and leaves out the text about a package of all three
  // templates.
  EXPECT_EQ(timeline.text.find("All three templates in one package"), std::string::npos);
}

TEST_F(GalleryApiTest, UniverseImportSearchRelatedStats) {
  fs::create_directories(data() / "waypoint-universe");
  // A universe file that cannot be parsed is in place before start, so import has to cope with it.
  core::write_text_file(data() / "waypoint-universe" / "waypoint-universe.json", "[damaged");
  start();
  // A payload without `gallery_id` is refused with 400.
  EXPECT_EQ(call("POST", "/api/waypoint-universe/import", R"({"gallery_data":{}})").status, 400);
  const Answer imported = call("POST", "/api/waypoint-universe/import",
                               std::string(R"({"gallery_id":"trips","gallery_data":)") + kRecord + "}");
  EXPECT_EQ(imported.status, 200) << imported.text;
  EXPECT_EQ(imported.body["results"]["new_waypoints"], 1);
  // Search ignores case: "PIE" finds "Old pier".
  const Answer found = call("GET", "/api/waypoint-universe/search?query=PIE");
  ASSERT_EQ(found.body["total"], 1) << found.text;
  const std::string id = found.body["results"][0]["id"];
  EXPECT_EQ(call("GET", "/api/waypoint-universe/related/" + id).body["data"]["waypoint"]["title"], "Old pier");
  EXPECT_EQ(call("GET", "/api/waypoint-universe/related/wp-none").status, 404);
  // A query of only a space is refused with 400, while a missing query gives 422.
  EXPECT_EQ(call("GET", "/api/waypoint-universe/search?query=%20").status, 400);
  EXPECT_EQ(call("GET", "/api/waypoint-universe/search").status, 422);
  EXPECT_EQ(call("GET", "/api/waypoint-universe/stats").body["stats"]["total_terms"], 2);
  int kept = 0;
  // Files whose name contains `.damaged-` are counted; exactly one is expected.
  for (const auto& entry : fs::directory_iterator(data() / "waypoint-universe")) {
    if (entry.path().filename().string().find(".damaged-") != std::string::npos) ++kept;
  }
  EXPECT_EQ(kept, 1) << "the unreadable universe is kept beside the new one";
}

}  // namespace
}  // namespace orvex
