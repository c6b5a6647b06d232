// Gallery records on disk come in any shape: written by older versions, by hand, or by the
// pages' whole-record save, which stores whatever it is sent. Every route that reads or
// edits a record answers for each of them (an error or a success), and the server is still
// there to answer the next request.
#include <gtest/gtest.h>

#include "core/json_io.h"
#include "support/server_fixture.h"

namespace orvex {
namespace {

using core::Json;
namespace fs = std::filesystem;

// status 0 and a null body mean no answer came; `text` always keeps the raw body.
struct Answer {
  int status = 0;
  Json body;
  std::string text;
};

class GalleryRecordsTest : public ::testing::Test {
 protected:
  // Each test gets a gallery project "trips" with its trip folder and a freshly started server;
  // the record itself is stored later, per case, by `store`.
  void SetUp() override {
    const fs::path project = server.data() / "trips";
    core::write_json_file(project / "orvex_blotter.json", Json{{"dev_project", "trips"}, {"project_type", "gallery"}});
    core::write_text_file(project / "index.html", "<h1>trips</h1>");
    core::write_text_file(server.data() / "trips_trip" / "index.html", "<h1>trip</h1>");
    ASSERT_TRUE(server.start()) << server.output();
  }

  fs::path trip_copy() const { return server.data() / "trips_trip" / "gallery-data.json"; }
  fs::path dist_copy() const { return server.data() / "trips" / "source" / "dist" / "gallery-data.json"; }

  // A record as its text: some shapes are not even JSON.
  void store(const std::string& text) {
    // Both copies get the same raw text, so shapes that are not JSON can be stored. Whichever copy
    // the server reads, it sees the same shape.
    core::write_text_file(trip_copy(), text);
    core::write_text_file(dist_copy(), text);
  }

  Answer call(const std::string& method, const std::string& path, const std::string& body = "") {
    auto client = server.client();
    httplib::Result result = method == "GET"   ? client->Get(path)
                             : method == "PUT" ? client->Put(path, body, "application/json")
                                               : client->Post(path, body, "application/json");
    // No expectation here: a missing answer leaves status 0, which the shape loop then reports
    // through its status check.
    if (!result) return {};
    Answer answer{result->status, Json(), result->body};
    if (auto parsed = core::parse_json(result->body)) answer.body = *parsed;
    return answer;
  }

  Json read(const fs::path& path) {
    auto value = core::read_json_file(path);
    EXPECT_TRUE(value) << path;
    return value ? *value : Json();
  }

  testing::ServerProcess server;
};

// One location, with `overall-point`, `sub-points` and `mapImage` sent beside it at the top level
// of the payload.
const char* kLocations = R"j({"locations": {"A": {"color": "var(--c5)"}}, "overall-point": "P",
                             "sub-points": [{"title": "S1"}], "mapImage": "M"})j";

TEST_F(GalleryRecordsTest, LocationUpdateGivesARecordWithoutTripOneHoldingEveryValue) {
  // The record has no `trip` key at all, and it carries an unknown key `zzz` that must survive the
  // update.
  store(R"({"photos": [{"filename": "a.jpg"}], "zzz": 1})");
  const Answer answer = call("PUT", "/api/gallery/trips/locations/update", kLocations);
  // `locations_count` counts the location entries, and `sub-points-count` counts the sub-points
  // sent.
  EXPECT_EQ(answer.body, Json::parse(R"({"success":true,"locations_count":1,"overall-point":"P","sub-points-count":1})"))
      << answer.status << " " << answer.text;
  // Checked before reading the files so that a crash is reported with the server's output.
  ASSERT_TRUE(server.running()) << server.output();
  Json record = read(trip_copy());
  EXPECT_EQ(read(dist_copy()), record);
  // `last_modified` is added by the update and its value changes from run to run, so it is dropped
  // before the comparison.
  record.erase("last_modified");
  // The three extra values end up in a new `trip` object, `sub-points` is also copied to the top
  // level, and `photos` and `zzz` are kept.
  EXPECT_EQ(record, Json::parse(R"j({"photos":[{"filename":"a.jpg"}],"zzz":1,"locations":{"A":{"color":"var(--c5)"}},
                                    "trip":{"overall-point":"P","sub-points":[{"title":"S1"}],"mapImage":"M"},
                                    "sub-points":[{"title":"S1"}]})j"));
}

// Answers that follow from a record's shape, as the pages rely on them.
TEST_F(GalleryRecordsTest, EmptyValuesCountAsNotGiven) {
  // Three photos: one with a real id, one with an empty id and one with no id. An empty id counts
  // as no id, so b.jpg and c.jpg are keyed by filename and the first photo by "p-a".
  store(R"({"photos": [{"id": "p-a", "filename": "a.jpg"}, {"id": "", "filename": "b.jpg"}, {"filename": "c.jpg"}]})");
  EXPECT_EQ(call("PUT", "/api/gallery/trips/photos/reorder", R"({"photo_order": ["c.jpg", "p-a", "b.jpg"]})").body,
            Json::parse(R"({"success":true,"total":3})"));
  const Json photos = read(trip_copy())["photos"];
  EXPECT_EQ(photos[0]["filename"], "c.jpg");
  EXPECT_EQ(photos[2]["filename"], "b.jpg");
  // An empty string for `trip` or `metadata` counts as nothing given: success with no updated
  // keys, rather than a refusal.
  EXPECT_EQ(call("PUT", "/api/gallery/trips/trip/update", R"({"trip": ""})").body,
            Json::parse(R"({"success":true,"updated_keys":[]})"));
  EXPECT_EQ(call("PUT", "/api/gallery/trips/metadata/update", R"({"metadata": ""})").body,
            Json::parse(R"({"success":true,"updated_keys":[]})"));
}

TEST_F(GalleryRecordsTest, EveryRouteAnswersForRecordsOfAnyShape) {
  // Twelve shapes: a plain object, an empty object, an array, a string, null, a number, truncated
  // JSON, top-level fields of the wrong types, photo lists with broken entries, nested fields of
  // the wrong types, many unknown keys, and terms that are not all text.
  const std::vector<std::string> shapes = {
      R"({"photos": [{"filename": "a.jpg"}], "zzz": 1})",
      R"({})",
      R"([{"filename": "a.jpg"}])",
      R"("a record")",
      R"(null)",
      R"(7)",
      R"({"photos": [)",
      R"({"trip": "x", "photos": "y", "locations": 7, "sub-points": {}, "metadata": [1], "available_templates": 3})",
      R"({"trip": null, "photos": [null, 1, "a.jpg", [], {"filename": 5}, {"id": "", "filename": "a.jpg",
          "sub-points": "x", "location": "A"}], "locations": []})",
      R"({"trip": {"sub-points": 7, "title": 1}, "metadata": {"title": []},
          "photos": [{"filename": "a.jpg", "id": {"x": 1}, "day": [], "sub-point-x": {}}]})",
      R"({"a": 1, "b": 2, "c": 3, "d": 4, "e": 5, "f": 6, "g": 7, "photos": [{"filename": "a.jpg",
          "sub-points": [{"title": 5, "infoTerms": "x"}, 3]}]})",
      R"({"photos": [{"filename": "a.jpg", "sub-points": [{"title": "T", "infoTerms": ["x", 1]}]}]})",
  };
  struct Route {
    std::string method, path, body;
  };
  // Fifteen routes, covering every read, every edit and two template pages. The list includes a
  // trip update with no trip and a locations update with an empty map.
  const std::vector<Route> routes = {
      {"GET", "/api/gallery/trips/photos", ""},
      {"GET", "/api/gallery/trips/data", ""},
      {"GET", "/api/gallery/trips/waypoints/a.jpg", ""},
      {"PUT", "/api/gallery/trips/photos/reorder", R"({"photo_order": ["a.jpg"]})"},
      {"PUT", "/api/gallery/trips/photos/update", R"({"updates": [{"filename": "a.jpg", "fields": {"title": "T"}}]})"},
      {"PUT", "/api/gallery/trips/photos/update-subpoints", R"({"filename": "a.jpg", "sub-points": [{"title": "S"}]})"},
      {"PUT", "/api/gallery/trips/waypoints/save", R"({"filename": "a.jpg", "waypoints": [{"title": "W"}]})"},
      {"PUT", "/api/gallery/trips/trip/update", R"({"trip": {"title": "T", "sub-points": [{"title": "S"}]}})"},
      {"PUT", "/api/gallery/trips/trip/update", R"({})"},
      {"PUT", "/api/gallery/trips/metadata/update", R"({"metadata": {"title": "M", "gallery_id": "g"}})"},
      {"PUT", "/api/gallery/trips/locations/update", kLocations},
      {"PUT", "/api/gallery/trips/locations/update", R"({"locations": {}})"},
      {"GET", "/api/gallery/trips/template/timeline", ""},
      {"GET", "/api/gallery/trips/template/mystery-dots", ""},
      {"GET", "/api/gallery-index", ""},
  };
  // The shape is stored again before each route, so what one route writes never becomes the next
  // route's input; that makes 12 × 15 = 180 calls.
  for (const std::string& shape : shapes) {
    for (const Route& route : routes) {
      store(shape);
      const Answer answer = call(route.method, route.path, route.body);
      const std::string where = route.method + " " + route.path + " " + route.body + "\n over " + shape;
      // ASSERT stops at the first crash, since every later call would fail the same way.
      ASSERT_TRUE(server.running()) << where << "\n" << server.output();
      // A missing answer (status 0), a 404 or any other status fails the case.
      EXPECT_TRUE(answer.status == 200 || answer.status == 400 || answer.status == 500) << where << ": " << answer.status;
      if (route.method == "PUT") {
        // Even an error answer from an edit must be a JSON object with `success`.
        ASSERT_TRUE(answer.body.is_object() && answer.body.contains("success")) << where << ": " << answer.text;
        if (answer.body["success"] == false) {
          // A refusal must leave the trip copy byte for byte as stored; `value_or("")` turns a
          // missing file into a mismatch.
          EXPECT_EQ(core::read_text_file(trip_copy()).value_or(""), shape) << "a refusal writes nothing: " << where;
        }
      }
    }
    // A shape that does not parse is sent to import as a null `gallery_data`. Afterwards the stats
    // route must still answer 200.
    const Json gallery = core::parse_json(shape).value_or(Json());
    const Answer imported =
        call("POST", "/api/waypoint-universe/import", Json{{"gallery_data", gallery}, {"gallery_id", "g"}}.dump());
    ASSERT_TRUE(server.running()) << shape << "\n" << server.output();
    EXPECT_TRUE(imported.status == 200 || imported.status == 400 || imported.status == 500) << imported.text;
    EXPECT_EQ(call("GET", "/api/waypoint-universe/stats").status, 200) << shape;
  }
}

}  // namespace
}  // namespace orvex
