/*
 * Table-driven checks of the naming helpers, plus the shared-link rewrite of the Dropbox file
 * code.
 */
#include "media/photo_naming.h"

#include <gtest/gtest.h>

#include "media/dropbox_files.h"

namespace orvex::media {
namespace {

TEST(PhotoNaming, LocationFromPath) {
  // In "/2023/xx/MOUNTAIN-view.png" both folders fail, so the lowered stem "mountain-view" matches
  // a keyword and gives "Mountains". In "/99/ 12 /London.jpeg", " 12 " trims to "12", which is all
  // digits.
  const std::pair<const char*, const char*> cases[] = {
      {"/Trips/2023/Italy/IMG_0001.JPG", "Trips"},  // the topmost qualifying folder wins
      {"/2023/rome_day1.jpg", "Rome"},              // all digits: the file name decides
      {"/ab/rome_day1.jpg", "Rome"},                // two characters are too few
      {"/2023/xx/MOUNTAIN-view.png", "Mountains"},
      {"/a_b/x.jpg", "A B"},                 // "a b" has three characters
      {"/12/beach_and_paris.jpg", "Paris"},  // the words are tried in a fixed order
      {"/summer-holiday_2nd/x.jpg", "Summer Holiday 2Nd"},
      {"/x.jpg", "Unknown"},
      {"", "Unknown"},
      {"/99/ 12 /London.jpeg", "London"},
      {"/café/x.jpg", "Café"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(_extract_location_from_path(path), expected) << path;
}

TEST(PhotoNaming, TitlesAndExtensions) {
  EXPECT_EQ(photo_title("IMG_0001.JPG"), "Img 0001");
  // Only ".gz" is the extension, so ".tar" stays in the stem, and the dot after "Day" starts a
  // capital again.
  EXPECT_EQ(photo_title("it's-my_day.tar.gz"), "It'S My Day.Tar");
  EXPECT_EQ(photo_title("élan_vital.png"), "Élan Vital");
  // A dot preceded only by dots starts no extension.
  EXPECT_EQ(file_extension(".jpg"), "");
  EXPECT_EQ(file_extension("..jpg"), "");
  EXPECT_EQ(file_extension("a.b.JPG"), ".JPG");
  EXPECT_EQ(file_extension("noext"), "");
  EXPECT_TRUE(is_image_extension(".TIFF"));
  EXPECT_FALSE(is_image_extension(".svg"));
  EXPECT_FALSE(is_image_extension(""));
}

TEST(PhotoNaming, AspectRatioClass) {
  auto entry = [](int width, int height) {
    return Json{{"media_info", {{"metadata", {{"dimensions", {{"width", width}, {"height", height}}}}}}}};
  };
  // The ratios are 0.952 for "1:1", 1.6 for "16:9", and 1.2 and 0.667 for "4:3". A zero height
  // returns the default before any division.
  EXPECT_EQ(aspect_ratio_class(entry(1000, 1050)), "1:1");
  EXPECT_EQ(aspect_ratio_class(entry(1600, 1000)), "16:9");
  EXPECT_EQ(aspect_ratio_class(entry(1200, 1000)), "4:3");
  EXPECT_EQ(aspect_ratio_class(entry(1000, 1500)), "4:3");
  EXPECT_EQ(aspect_ratio_class(entry(1000, 0)), "16:9");
  // Dimensions directly under media_info are read too. An entry with no media_info falls back to
  // "16:9".
  EXPECT_EQ(aspect_ratio_class(Json{{"media_info", {{"dimensions", {{"width", 500}, {"height", 500}}}}}}),
            "1:1");
  EXPECT_EQ(aspect_ratio_class(Json{{"name", "x.jpg"}}), "16:9");
}

TEST(PhotoNaming, DirectDownloadUrl) {
  // A dl=0 becomes dl=1 and an existing dl=1 stays. Otherwise dl=1 is appended after '?', or after
  // '&' when a query is already there.
  const std::pair<const char*, const char*> cases[] = {
      {"https://d/s/a.jpg?dl=0", "https://d/s/a.jpg?dl=1"},
      {"https://d/s/a.jpg?rlkey=k&dl=0", "https://d/s/a.jpg?rlkey=k&dl=1"},
      {"https://d/s/a.jpg?dl=1", "https://d/s/a.jpg?dl=1"},
      {"https://d/s/a.jpg", "https://d/s/a.jpg?dl=1"},
      {"https://d/s/a.jpg?rlkey=k", "https://d/s/a.jpg?rlkey=k&dl=1"},
  };
  for (const auto& [shared, direct] : cases) EXPECT_EQ(direct_download_url(shared), direct) << shared;
}

}  // namespace
}  // namespace orvex::media
