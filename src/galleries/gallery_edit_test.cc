/*
 * Tests the gallery helpers against a model context. It covers the project check's refusals,
 * editing through the master copy across every copy, refusals that must leave files byte-for-byte
 * unchanged, and the two listings. gallery() registers a project, and put() writes a JSON copy to
 * a path.
 */
#include "galleries/gallery_edit.h"

#include <gtest/gtest.h>

#include "galleries/gallery_lists.h"
#include "galleries/photo_ops.h"
#include "http/http_error.h"
#include "projects/model_test_context.h"

namespace orvex::galleries {
namespace {

class GalleryEditTest : public projects::test::ModelTest {
 protected:
  void gallery(const std::string& name, Json blotter = Json::object()) {
    // Keeps a project_type the caller passed and defaults to gallery otherwise.
    blotter["project_type"] = blotter.value("project_type", "gallery");
    make_project(name, blotter);
  }
  void put(const fs::path& path, const Json& record) { core::write_json_file(path, record); }
};

TEST_F(GalleryEditTest, ProjectCheckRefusesUnknownAndOtherTypes) {
  gallery("trips");
  gallery("site", Json{{"project_type", "react"}});
  EXPECT_EQ(check_gallery_project(context, "trips").value("project_type", ""), "gallery");
  struct Case { std::string name; int status; std::string text; };
  // An unknown name must fail with 404 and a project of another type with 400, and each must carry
  // its exact detail text.
  for (const Case& c : {Case{"nobody", 404, "Project not found"}, Case{"site", 400, "Not a Gallery project"}}) {
    try {
      check_gallery_project(context, c.name);
      ADD_FAILURE() << c.name << " passed the check";
    } catch (const http::HttpError& refusal) {
      EXPECT_EQ(refusal.status(), c.status);
      EXPECT_EQ(refusal.detail(), c.text);
    }
  }
}

TEST_F(GalleryEditTest, FirstCopyIsTheMasterAndEveryExistingCopyGetsTheChange) {
  gallery("trips");
  const auto paths = gallery_copy_paths(context, "trips");
  // paths[0] is found first and so is the master. paths[1] holds a stale caption and an extra key
  // that must not survive.
  put(paths[0], Json::parse(R"({"photos":[{"filename":"a.jpg","caption":"trip"}]})"));
  put(paths[1], Json::parse(R"({"photos":[{"filename":"a.jpg","caption":"dist, stale"}],"extra":1})"));
  const auto writes = edit_gallery(context, "trips", [](Json& record) {
    update_photo_fields(record, Json::parse(R"([{"filename":"a.jpg","fields":{"caption":"Café ☕"}}])"));
  });
  ASSERT_EQ(writes.size(), 2u);
  const Json trip = read_json(paths[0]);
  // Both copies end up equal to the master plus last_modified. extra is gone because every copy
  // gets the whole master record, not a merge.
  EXPECT_EQ(read_json(paths[1]), trip);
  EXPECT_EQ(trip["photos"][0]["caption"], "Café ☕");
  EXPECT_TRUE(trip["last_modified"].is_string());
  EXPECT_FALSE(trip.contains("extra"));
  // Copies that did not exist before the edit are not created by it.
  EXPECT_FALSE(fs::exists(paths[2]));
  EXPECT_FALSE(fs::exists(paths[3]));
  EXPECT_NE(core::read_text_file(paths[0])->find("Café ☕"), std::string::npos);  // written as is, not escaped
}

TEST_F(GalleryEditTest, NoCopyOrBadCopyIsRefusedAndNothingWritten) {
  gallery("trips");
  // With no copy at all, the edit refuses with GalleryError.
  auto edit = [&] { edit_gallery(context, "trips", [](Json&) {}); };
  EXPECT_THROW(edit(), GalleryError);
  const fs::path source = source_copy_path(context, "trips");
  fs::create_directories(source.parent_path());
  core::write_text_file(source, "{not json");
  EXPECT_THROW(edit(), GalleryError);
  // The broken source copy is still exactly as written, showing that no write happened.
  EXPECT_EQ(*core::read_text_file(source), "{not json");
  EXPECT_THROW(read_master_record(context, "trips"), std::runtime_error);
}

TEST_F(GalleryEditTest, RefusedChangeLeavesCopiesAlone) {
  gallery("trips");
  const fs::path trip = trip_copy_path(context, "trips");
  put(trip, Json::parse(R"({"photos":[{"filename":"a"},{"filename":"b"}]})"));
  const std::string before = *core::read_text_file(trip);
  // A reorder that lists "a" twice is refused inside change, so nothing is written.
  EXPECT_THROW(edit_gallery(context, "trips", [](Json& r) { reorder_photos(r, Json::parse(R"(["a","a"])")); }),
               GalleryError);
  EXPECT_EQ(*core::read_text_file(trip), before);
}

TEST_F(GalleryEditTest, IndexListsLiveGalleriesWithThumbnailAndPort) {
  // The index and list URLs take their port from this setting through context.port().
  context.settings.port = 9911;
  gallery("older");
  // The trashed project and the html project must both be left out, so only older is listed.
  gallery("binned", Json{{"is_trashed", true}});
  gallery("site", Json{{"project_type", "html"}});
  put(trip_copy_path(context, "older"),
      Json::parse(R"({"trip":{"title":"Alps","subtitle":"Summer"},"photos":[{"cloudUrl":"","localPath":"./assets/x.png"}],
                      "dropbox_folder":{"path":"/p","shared_link":"https://l"}})"));
  const Json index = gallery_index(context);
  ASSERT_EQ(index.size(), 1u);
  const Json& entry = index[0];
  EXPECT_EQ(entry["dev_project"], "older");
  EXPECT_EQ(entry["photos_count"], 1);
  EXPECT_EQ(entry["trip_title"], "Alps");
  // cloudUrl is empty, so the thumbnail falls back to localPath.
  EXPECT_EQ(entry["thumbnail_url"], "./assets/x.png");
  // dropbox_connected is true because shared_link is a non-empty string.
  EXPECT_EQ(entry["dropbox_connected"], true);
  EXPECT_EQ(entry["edit_url"], "http://older.localhost:9911/grid/?edit=1");
  EXPECT_EQ(entry["export_urls"]["mystery"], "/api/gallery/older/export?template=mystery");

  const Json list = gallery_list(context);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["photos_count"], 0);  // the list reads only the source copy
  EXPECT_FALSE(list[0].contains("trip_title"));
  EXPECT_EQ(list[0]["preview_urls"]["grid"], "http://older.localhost:9911/grid/");
}

}  // namespace
}  // namespace orvex::galleries
