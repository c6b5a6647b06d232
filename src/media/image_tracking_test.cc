/*
 * Tests the choice of tracking file, one entry per address and bucket, the project and
 * all-projects listings, and the imgbb upload helpers against a fake imgbb server that records
 * each upload's key, image and name.
 */
#include "media/image_tracking.h"

#include <gtest/gtest.h>

#include "media/imgbb.h"
#include "media/media_test_context.h"
#include "support/fake_imgbb.h"

namespace orvex::media::test {
namespace {

// A file in the _trip directory is never chosen; the root file is found once it exists, the dist
// file then takes over, and the template project resolves under data_root.
TEST_F(MediaTest, TrackingChoosesDistThenRootAndNeverTheTrip) {
  make_project("p");
  core::write_json_file(context.data / "p_trip" / "orvex_dropper.json", Json::object());
  EXPECT_FALSE(tracked_images_file(context, "p"));
  core::write_json_file(context.data / "p" / "orvex_dropper.json", Json::object());
  EXPECT_EQ(tracked_images_file(context, "p"), context.data / "p" / "orvex_dropper.json");
  core::write_json_file(context.data / "p" / "source" / "dist" / "orvex_dropper.json", Json::object());
  EXPECT_EQ(tracked_images_file(context, "p"), context.data / "p" / "source" / "dist" / "orvex_dropper.json");
  const fs::path template_file =
      context.data_root / "orvex_html_project_source" / "source" / "dist" / "orvex_dropper.json";
  core::write_json_file(template_file, Json::object());
  EXPECT_EQ(tracked_images_file(context, "html_builder_template"), template_file);
}

// The second imgbb call repeats a url, so the first entry keeps its name and 2024 date. The same
// url is still accepted in linked, and the unknown bucket is created after the four standard ones.
TEST_F(MediaTest, TrackingKeepsOneEntryPerAddressAndBucket) {
  const fs::path file = context.data / "p" / "orvex_dropper.json";
  core::write_json_file(file, Json{{"project_name", "p"}});
  track_image(file, "imgbb", "https://i/1.png", "1.png", "2024-01-01T00:00:00");
  track_image(file, "imgbb", "https://i/1.png", "other.png", "2025-01-01T00:00:00");
  track_image(file, "linked", "https://i/1.png", "1.png", "");
  track_image(file, "unknown", "https://i/2.png", "", "");
  track_image(file, "imgbb", "https://i/3.png", "3.png", "");
  Json tracking = read_json(file);
  EXPECT_EQ(tracking["project_name"], "p");
  std::vector<std::string> buckets;
  for (const auto& item : tracking["image_usage"].items()) buckets.push_back(item.key());
  EXPECT_EQ(buckets, (std::vector<std::string>{"local", "imgbb", "dropbox", "linked", "unknown"}));
  // Two distinct urls reach imgbb, so total_images is 2.
  EXPECT_EQ(tracking["image_usage"]["imgbb"]["total_images"], 2);
  // The kept 1.png entry sits at index 1 because 3.png was inserted in front of it later.
  EXPECT_EQ(tracking["image_usage"]["imgbb"]["images"][1], (Json{{"url", "https://i/1.png"},
                                                                 {"filename", "1.png"},
                                                                 {"uploaded_date", "2024-01-01T00:00:00"},
                                                                 {"used_in_modules", Json::array()}}));
  // Buckets are joined in the order local, imgbb and linked, newest first within each, and the
  // unknown bucket is left out.
  EXPECT_EQ(texts_of(list_project_images(file, ""), "url"),
            (std::vector<std::string>{"https://i/3.png", "https://i/1.png", "https://i/1.png"}));
  EXPECT_EQ(texts_of(list_project_images(file, "unknown"), "url"), (std::vector<std::string>{"https://i/2.png"}));
  EXPECT_TRUE(list_project_images(file, "nothing").empty());
  // A file that no longer parses makes track_image throw, and its text is left as it was.
  core::write_text_file(file, "{broken");
  EXPECT_THROW(track_image(file, "imgbb", "u", "", ""), std::exception);
  EXPECT_EQ(*core::read_text_file(file), "{broken");
}

// Covers the rules of the all-projects list. The local image with the latest date is left out, the
// repeated shared url appears once, and an empty url is skipped despite its 2029 date. c's dist
// file does not parse, so its blotter is used instead. Dates then order the result, with c's empty
// date last.
TEST_F(MediaTest, AllImagesListIsDeduplicatedAndNewestFirst) {
  auto usage = [](Json imgbb, Json local = Json::array()) {
    return Json{{"image_usage",
                 {{"local", {{"images", local}}},
                  {"imgbb", {{"images", imgbb}}},
                  {"dropbox", {{"images", Json::array()}}}}}};
  };
  auto image = [](const std::string& url, const std::string& date) {
    return Json{{"url", url}, {"uploaded_date", date}};
  };
  core::write_json_file(
      context.data / "a" / "source" / "dist" / "orvex_dropper.json",
      usage(Json::array({image("https://x/shared", "2024-03"), image("https://x/a", "2024-01")}),
            Json::array({image("https://x/local", "2030")})));
  core::write_json_file(context.data / "b" / "orvex_dropper.json",
                        usage(Json::array({image("https://x/shared", "2024-03"), image("", "2029"),
                                           image("https://x/b", "2024-02")})));
  core::write_text_file(context.data / "c" / "source" / "dist" / "orvex_dropper.json", "{not json");
  core::write_json_file(context.data / "c" / "orvex_blotter.json",
                        usage(Json::array({image("https://x/c", "")})));
  EXPECT_EQ(texts_of(list_all_images(context, ""), "url"),
            (std::vector<std::string>{"https://x/shared", "https://x/b", "https://x/a", "https://x/c"}));
  // local is not an accepted source for the all-projects list, so the result is empty even though
  // a local image exists.
  EXPECT_TRUE(list_all_images(context, "local").empty());
  EXPECT_TRUE(list_all_images(context, "dropbox").empty());
}

// With no key, the upload must be refused with the missing-key message before the service is
// called.
TEST_F(MediaTest, ImgbbUploadsSendKeyBase64AndName) {
  orvex::testing::FakeImgbb imgbb("imgbb-key");
  context.settings.imgbb_api_url = imgbb.url();
  make_project("p");
  try {
    upload_to_imgbb(context, "bytes");
    FAIL() << "uploaded without a key";
  } catch (const http::Refusal& failure) {
    EXPECT_EQ(std::string(failure.what()), kImgbbKeyMissing);
  }
  // The key is saved trimmed, so surrounding spaces and the newline are gone when it is read back.
  save_imgbb_key(context, "  imgbb-key \n");
  EXPECT_EQ(read_imgbb_key(context), "imgbb-key");
  const std::string bytes("\x89PNG\0\x01", 6);
  Json any = upload_to_imgbb(context, bytes);
  // thumb_url comes from data.thumb.url in the fake's answer.
  EXPECT_EQ(any["url"], "https://i.ibb.co/img1/image.png");
  EXPECT_EQ(any["thumb_url"], "https://i.ibb.co/img1/thumb.png");
  EXPECT_EQ(any["message"], "Image uploaded to ImgBB successfully!");
  Json local = upload_local_image(context, "p", "My Photo.final.PNG", bytes);
  // A local upload answers without thumb or delete addresses, unlike the generic upload.
  EXPECT_EQ(local, (Json{{"success", true},
                         {"url", "https://i.ibb.co/img2/My Photo.final.png"},
                         {"filename", "My Photo.final.PNG"},
                         {"message", "Image uploaded to ImgBB CDN!"}}));
  auto uploads = imgbb.uploads();
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[0].image, bytes);
  EXPECT_FALSE(uploads[0].has_name);
  // Only the last extension is cut from the name sent: "My Photo.final.PNG" becomes "My
  // Photo.final".
  EXPECT_EQ(uploads[1].name, "My Photo.final");
  EXPECT_EQ(context.logs["p"].back()["message"], " Local image auto-uploaded to ImgBB: My Photo.final.PNG");

  // .tiff is not an allowed extension, so the upload is refused and the fake sees no new upload.
  EXPECT_THROW(upload_local_image(context, "p", "scan.tiff", bytes), http::Refusal);
  EXPECT_EQ(imgbb.uploads().size(), 2u);  // refused before imgbb is called
  imgbb.fail_with(400, "Bad image");
  try {
    upload_to_imgbb(context, "x");
    FAIL();
  } catch (const http::Refusal& failure) {
    EXPECT_EQ(std::string(failure.what()), "ImgBB upload failed: Bad image");
  }
  ::setenv("IMGBB_API_KEY", "wrong-key", 1);  // the environment comes before the file
  EXPECT_THROW(upload_local_image(context, "p", "a.jpg", "x"), http::Refusal);
  EXPECT_EQ(imgbb.uploads().back().key, "wrong-key");
  ::unsetenv("IMGBB_API_KEY");
}

}  // namespace
}  // namespace orvex::media::test
