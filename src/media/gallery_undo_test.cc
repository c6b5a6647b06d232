#include "media/gallery_undo.h"

#include <gtest/gtest.h>

#include "media/generation.h"
#include "media/media_test_context.h"
#include "timemachine/snapshot_store.h"

namespace orvex::media::test {
namespace {

// A gallery someone worked on: own order, titles, a waypoint and a trip title.
Json curated_record() {
  return Json{{"trip", {{"title", "Coast walk"}, {"sub-points", Json::array({Json{{"title", "Pier"}}})}}},
              {"photos", Json::array({Json{{"filename", "b.jpg"}, {"title", "Harbour at dawn"}},
                                      Json{{"filename", "a.jpg"}, {"title", "Première lumière"}}})},
              {"last_modified", "2024-05-01T10:00:00.000001"}};
}

class GalleryUndoTest : public MediaTest {
 protected:
  fs::path trip_copy() { return context.data / "p_trip" / "gallery-data.json"; }
  fs::path dist_copy() { return context.data / "p" / "source" / "dist" / "gallery-data.json"; }
  fs::path source_copy() { return context.data / "p" / "source" / "gallery-data.json"; }

  GenerationResult generate() {
    return generate_from_dropbox(context, "p", "gallery", "/Rome", default_generated_trip());
  }

  void SetUp() override {
    make_project("p");
    connect("p");
    dropbox.add_file("/Rome/new.jpg");
  }
};

// The gallery shows the trip copy; the copies below `source` that a snapshot can hold are
// stale (the source copy from an older generation, the dist copy from the starter), so the
// shown record must be brought into the snapshot for the undo to give it back.
TEST_F(GalleryUndoTest, GenerationCanBeTakenBackToTheCuratedGallery) {
  core::write_json_file(trip_copy(), curated_record());
  core::write_json_file(dist_copy(), Json{{"photos", Json::array()}, {"note", "starter"}});
  core::write_json_file(source_copy(), Json{{"photos", Json::array()}, {"note", "older generation"}});

  GenerationResult result = generate();
  ASSERT_EQ(result.status, 200) << result.body.dump();
  ASSERT_TRUE(result.body["snapshot_id"].is_string()) << result.body.dump();
  const std::string id = result.body["snapshot_id"];
  EXPECT_EQ(id.rfind("before-gallery_", 0), 0u);
  EXPECT_EQ(read_json(trip_copy())["photos"][0]["filename"], "new.jpg");

  const UndoneGeneration done = undo_gallery_generation(context, "p", id);
  EXPECT_EQ(done.photos_count, 2u);
  EXPECT_EQ(done.copies_written, 3u);
  for (const fs::path& copy : {trip_copy(), dist_copy(), source_copy()}) {
    EXPECT_EQ(read_json(copy), curated_record()) << copy;
  }
}

TEST_F(GalleryUndoTest, AFirstGenerationHasNothingToKeep) {
  GenerationResult result = generate();
  ASSERT_EQ(result.status, 200) << result.body.dump();
  EXPECT_TRUE(result.body["snapshot_id"].is_null());
  EXPECT_EQ(timemachine::_tm_list_snapshots(context.data / "p" / "change_tracking").size(), 0u);
}

// A record the time machine leaves out (over 1 MiB) cannot be taken back, so it is not replaced.
TEST_F(GalleryUndoTest, AGalleryTheSnapshotCannotHoldIsNotReplaced) {
  Json large = curated_record();
  large["notes"] = std::string(1100000, 'x');
  core::write_json_file(trip_copy(), large);
  GenerationResult result = generate();
  EXPECT_EQ(result.status, 500);
  EXPECT_NE(result.body["error"].get<std::string>().find("could not keep the current gallery"), std::string::npos)
      << result.body.dump();
  EXPECT_EQ(read_json(trip_copy()), large);
}

TEST_F(GalleryUndoTest, UndoRefusesSnapshotsItCannotUse) {
  struct Case {
    std::string id;
    int status;
  };
  core::write_json_file(context.data / "p" / "change_tracking" / "plain_20240101_000000.json",
                        Json{{"id", "plain_20240101_000000"},
                             {"timestamp", "2024-01-01T00:00:00"},
                             {"session", "plain"},
                             {"files", {{"source/readme.md", {{"content", "no gallery here"}}}}}});
  for (const Case& c : {Case{"missing_20240101_000000", 404}, Case{"../p_trip/gallery-data", 404},
                        Case{"plain_20240101_000000", 409}}) {
    try {
      undo_gallery_generation(context, "p", c.id);
      ADD_FAILURE() << c.id << " was accepted";
    } catch (const http::Refusal& refused) {
      EXPECT_EQ(refused.status(), c.status) << c.id << ": " << refused.what();
    }
  }
}

}  // namespace
}  // namespace orvex::media::test
