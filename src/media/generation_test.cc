/*
 * Exercises the Dropbox photo fetch, the folder listing and gallery or tutorial generation against
 * the MediaTest fixture's fake Dropbox service. Each test makes a project, connects it, seeds
 * files in the fake and then checks the returned JSON and the files written under the context's
 * data directory. The fetch tests pin which files become photos, the field order of a photo record
 * and how file addresses come from shared folder links. The generation tests check that output
 * lands in both the source and the _trip copy, and that a run which cannot finish writes nothing.
 */
#include "media/generation.h"

#include <gtest/gtest.h>

#include "media/dropbox_files.h"
#include "media/media_test_context.h"

namespace orvex::media::test {
namespace {

// Besides the real photos, the folder holds a text file, a file named only ".jpg" and a file whose
// address lookup fails, so the filtering and fallback rules are all covered in one fetch.
TEST_F(MediaTest, PhotoFetchBuildsRecordsWithDirectAddresses) {
  make_project("p");
  connect("p");
  dropbox.add_folder("/Trips");
  dropbox.add_file("/Trips/2023/Italy/IMG_0001.JPG", 2048, 1600, 1000);
  dropbox.add_file("/Trips/2023/Italy/b.png", 10, 1000, 1000);
  dropbox.add_file("/Trips/notes.txt");
  dropbox.add_file("/Trips/.jpg");
  dropbox.add_file("/Trips/broken_link.jpg");
  // The existing link is registered under "/trips" in lower case, yet it is the one returned for
  // "/Trips", so link lookup is expected to ignore case.
  dropbox.add_existing_link("/trips", "https://www.dropbox.com/scl/fo/known?rlkey=k&dl=0");
  const std::string token = dropbox.current_access_token();

  Json fetched = _fetch_dropbox_photos(context, token, "/Trips", "gallery", "p");
  ASSERT_TRUE(fetched["success"]) << fetched.dump();
  EXPECT_EQ(fetched["shared_folder_link"], "https://www.dropbox.com/scl/fo/known?rlkey=k&dl=0");
  // Only notes.txt and the bare "/Trips/.jpg" are dropped; broken_link.jpg stays a photo even
  // though it gets no address.
  EXPECT_EQ(texts_of(fetched["photos"], "filename"),
            (std::vector<std::string>{"IMG_0001.JPG", "b.png", "broken_link.jpg"}));
  const Json& first = fetched["photos"][0];
  std::vector<std::string> keys;
  for (const auto& item : first.items()) keys.push_back(item.key());
  // The key order is compared, not just the key set, so the order in which the photo record's
  // fields are inserted is part of what callers see.
  EXPECT_EQ(keys, (std::vector<std::string>{"filename",
                                            "location",
                                            "sub-point-name",
                                            "sub-point-position",
                                            "sub-point-x",
                                            "sub-point-y",
                                            "day",
                                            "title",
                                            "notes",
                                            "faces",
                                            "back_of_pic",
                                            "mood",
                                            "emoji",
                                            "favorite",
                                            "color",
                                            "aspect_ratio",
                                            "cloudUrl",
                                            "backupUrl",
                                            "localPath",
                                            "size",
                                            "modified"}));
  // The location is the fetched folder's own name, "Trips", not the "Italy" sub-folder the file
  // sits in.
  EXPECT_EQ(first["location"], "Trips");
  // The title comes from the file name: the extension is dropped, the underscore becomes a space
  // and each word is capitalised, so "IMG_0001.JPG" gives "Img 0001".
  EXPECT_EQ(first["title"], "Img 0001");
  // The 1600 by 1000 size is reported as the label "16:9", not as the reduced fraction 8:5.
  EXPECT_EQ(first["aspect_ratio"], "16:9");
  // The folder link ends in dl=0; the file address ends in dl=1 and carries the path below the
  // shared folder, so it points at the file itself.
  EXPECT_EQ(first["cloudUrl"], "https://www.dropbox.com/scl/fi/2023/Italy/IMG_0001.JPG?rlkey=k&dl=1");
  // The local path keeps only the file name under ./assets and drops the sub-folders.
  EXPECT_EQ(first["localPath"], "./assets/IMG_0001.JPG");
  EXPECT_EQ(first["size"], 2048);
  // The photo takes the colour of its location, and the locations map below repeats that colour
  // with an empty emoji.
  EXPECT_EQ(first["color"], "var(--c1)");
  EXPECT_TRUE(fetched["photos"][2]["cloudUrl"].is_null());  // kept without an address
  EXPECT_EQ(fetched["locations"], (Json{{"Trips", {{"color", "var(--c1)"}, {"emoji", ""}}}}));
  // The metadata call names the file relative to the shared folder.
  auto metadata = dropbox.calls("/2/sharing/get_shared_link_metadata");
  ASSERT_FALSE(metadata.empty());
  EXPECT_EQ(metadata[0].json["path"], "/2023/Italy/IMG_0001.JPG");
  EXPECT_EQ(metadata[0].authorization, "Bearer " + token);
  EXPECT_EQ(metadata[0].content_type, "application/json");
  // One file picked on its own gets its address through its folder's shared link.
  EXPECT_EQ(direct_file_url(context, token, "/Trips/2023/Italy/b.png"),
            "https://www.dropbox.com/scl/fi/b.png?rlkey=k&dl=1");
  EXPECT_EQ(dropbox.calls("/2/sharing/create_shared_link_with_settings").back().json["path"],
            "/Trips/2023/Italy");
  // A file at the root has no parent folder to share, so no address comes back.
  EXPECT_FALSE(direct_file_url(context, token, "/top.jpg"));
}

// Both spellings of the root fail the same way, and the answer holds only success and error, with
// no photos list.
TEST_F(MediaTest, PhotoFetchOfTheRootFailsForWantOfASharedLink) {
  make_project("p");
  connect("p");
  dropbox.add_file("/a.jpg");
  for (const char* root : {"", "/"}) {
    Json fetched = _fetch_dropbox_photos(context, dropbox.current_access_token(), root, "gallery", "p");
    EXPECT_EQ(fetched, (Json{{"success", false}, {"error", "Could not create shared folder link"}}));
  }
}

// Files are added from 20 down to 1 with zero-padded numbers, so the first twelve kept by name
// order are img_01 to img_12 and the numeric order matches the text order.
TEST_F(MediaTest, SharedKeyKeepsTheFirstTwelveExceptForTutorials) {
  make_project("g", "gallery", kSharedKey);
  make_project("t", "tutorial", kSharedKey);
  connect("g");
  for (int i = 20; i >= 1; --i)
    dropbox.add_file("/Pics/img_" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".jpg");
  const std::string token = dropbox.current_access_token();
  Json gallery = _fetch_dropbox_photos(context, token, "/Pics", "gallery", "g");
  EXPECT_EQ(gallery["photos"].size(), 12u);
  EXPECT_EQ(gallery["photos"][0]["filename"], "img_01.jpg");
  EXPECT_EQ(gallery["photos"][11]["filename"], "img_12.jpg");
  EXPECT_EQ(gallery["limited"], true);
  EXPECT_EQ(gallery["original_count"], 20);
  EXPECT_EQ(gallery["max_allowed"], 12);
  EXPECT_EQ(gallery["using_shared_key"], true);
  // The tutorial project uses the same shared key but is not capped: all 20 photos come back, with
  // 999 reported as the limit.
  Json tutorial = _fetch_dropbox_photos(context, token, "/Pics", "tutorial", "t");
  EXPECT_EQ(tutorial["photos"].size(), 20u);
  EXPECT_EQ(tutorial["limited"], false);
  EXPECT_EQ(tutorial["max_allowed"], 999);
}

// Each root folder counts image files at any depth, with the extension matched in any case: Italy
// has a.JPG, .png and Florence/c.jpg, 3 in all, while readme is not counted. Empty, with no
// images, is left out; Broken, whose listing fails, is kept with 0; root.jpg is a file, not a
// folder.
TEST_F(MediaTest, FolderListCountsImagesPerRootFolder) {
  make_project("p");
  connect("p");
  dropbox.add_folder("/Italy");
  dropbox.add_file("/Italy/a.JPG");
  dropbox.add_file("/Italy/.png");  // counted here, though not a photo to the fetch
  dropbox.add_file("/Italy/readme");
  dropbox.add_folder("/Empty");
  dropbox.add_file("/Empty/notes.txt");
  dropbox.add_folder("/Broken");
  dropbox.add_file("/Broken/x.jpg");
  dropbox.break_listing("/Broken");
  dropbox.add_file("/root.jpg");
  // Photos only in sub-folders, at two depths, and one more below a counted folder.
  dropbox.add_folder("/Trips");
  dropbox.add_file("/Trips/2023/Rome/a.jpg");
  dropbox.add_file("/Trips/2024/b.png");
  dropbox.add_file("/Italy/Florence/c.jpg");
  // The current folder and its link are read from the dropbox_folder entry of the project's source
  // gallery-data.json.
  core::write_json_file(context.data / "p" / "source" / "gallery-data.json",
                        Json{{"dropbox_folder", {{"path", "/Italy"}, {"shared_link", "https://l"}}}});
  Json listed = list_dropbox_folders(context, dropbox.current_access_token(), "p", "/");
  EXPECT_EQ(listed["folders"], (Json::parse(R"([{"name":"Italy","path":"/Italy","file_count":3},
                                                {"name":"Broken","path":"/Broken","file_count":0},
                                                {"name":"Trips","path":"/Trips","file_count":2}])")));
  EXPECT_EQ(listed["current_folder"], "/Italy");
  EXPECT_EQ(listed["current_shared_link"], "https://l");
  // Listing a folder below the root returns its entries and echoes the path instead of per-folder
  // counts.
  Json inside = list_dropbox_folders(context, dropbox.current_access_token(), "p", "/Italy");
  EXPECT_EQ(inside["entries"].size(), 3u);
  EXPECT_EQ(inside["path"], "/Italy");
}

// Both copies start with metadata and sub-points, and neither survives: the whole record is
// replaced, with the keys trip, photos, locations and dropbox_folder in that order.
TEST_F(MediaTest, GalleryGenerationReplacesTheRecordInSourceAndTrip) {
  make_project("p");
  connect("p");
  dropbox.add_file("/Rome/a.jpg");
  const Json old{
      {"metadata", {{"title", "Old"}}}, {"sub-points", Json::array({1})}, {"photos", Json::array()}};
  core::write_json_file(context.data / "p" / "source" / "gallery-data.json", old);
  core::write_json_file(context.data / "p_trip" / "gallery-data.json", old);
  GenerationResult result = generate_from_dropbox(context, "p", "gallery", "/Rome", default_generated_trip());
  ASSERT_EQ(result.status, 200);
  ASSERT_TRUE(result.body["success"]) << result.body.dump();
  for (const fs::path& copy :
       {context.data / "p" / "source" / "gallery-data.json", context.data / "p_trip" / "gallery-data.json"}) {
    Json record = read_json(copy);
    std::vector<std::string> keys;
    for (const auto& item : record.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"trip", "photos", "locations", "dropbox_folder"})) << copy;
    EXPECT_EQ(record["trip"]["title"], "My Photo Gallery");
    EXPECT_EQ(record["dropbox_folder"]["path"], "/Rome");
  }
  EXPECT_EQ(result.body["message"], "Gallery data generated successfully");
  EXPECT_EQ(result.body["photos_count"], 1);
  // trip_file names the _trip copy, not the source one.
  EXPECT_EQ(result.body["trip_file"], (context.data / "p_trip" / "gallery-data.json").string());
  EXPECT_EQ(result.body["limited"], false);
  EXPECT_EQ(result.body["max_allowed"], 999);
}

TEST_F(MediaTest, GenerationWritesNothingWhenItCannotFinish) {
  make_project("p");
  // Before the project is connected there is no token, so the call stops with 401.
  EXPECT_EQ(generate_from_dropbox(context, "p", "gallery", "/Rome", Json()).status, 401);
  connect("p");
  dropbox.add_file("/Rome/a.jpg");
  // The root folder fails at the fetch, which comes before any write, so no gallery-data.json is
  // created.
  Json failed = generate_from_dropbox(context, "p", "gallery", "/", Json()).body;
  EXPECT_EQ(failed["error"], "Could not create shared folder link");
  EXPECT_FALSE(fs::exists(context.data / "p" / "source" / "gallery-data.json"));
  // With the source directory gone, the fetch succeeds but the write fails; the answer is 500 and
  // the directory is not made again.
  fs::remove_all(context.data / "p" / "source");
  GenerationResult no_source = generate_from_dropbox(context, "p", "gallery", "/Rome", Json());
  EXPECT_EQ(no_source.status, 500);
  EXPECT_EQ(no_source.body["error"].get<std::string>().rfind("Failed to generate gallery data: ", 0), 0u);
  EXPECT_FALSE(fs::exists(context.data / "p" / "source"));
  // The stored token is rewritten with a future expiry, so the run reaches the Dropbox call
  // itself, and the unreachable address must surface as a "Could not reach" error.
  context.settings.dropbox_api_url = "http://127.0.0.1:1";  // the service is gone
  core::write_json_file(context.data / "p" / "keys" / "tokens" / "dropbox_tokens.json",
                        Json{{"access_token", "a"}, {"expires_at", _now_ts() + 9999}});
  Json dead = generate_from_dropbox(context, "p", "gallery", "/Rome", Json()).body;
  EXPECT_EQ(dead["success"], false);
  EXPECT_NE(dead["error"].get<std::string>().find("Could not reach"), std::string::npos) << dead.dump();
}

// Six photos are added after two existing nodes. Ids continue from the node count, zero-padded to
// three digits, so they run from dropbox-003 to dropbox-008. Positions fill rows of four: x = 20 +
// 20 × (i mod 4) and y = 20 + 20 × (i / 4), so the fifth new node, i = 4, lands at (20, 40).
TEST_F(MediaTest, TutorialGenerationAppendsNumberedNodesOnAGrid) {
  make_project("t", "tutorial");
  connect("t");
  for (int i = 1; i <= 6; ++i) dropbox.add_file("/Steps/step_" + std::to_string(i) + ".jpg");
  const fs::path content_file = context.data / "t" / "source" / "tutorial-content.json";
  core::write_json_file(content_file, Json{{"nodes", Json::array({Json{{"id", "a"}}, Json{{"id", "b"}}})}});
  core::write_json_file(context.data / "t_trip" / "orvex_blotter.json", Json{{"dev_project", "t"}});
  GenerationResult result = generate_from_dropbox(context, "t", "tutorial", "/Steps", Json());
  ASSERT_TRUE(result.body["success"]) << result.body.dump();
  EXPECT_EQ(result.body["message"], "Added 6 Dropbox images as tutorial nodes");
  EXPECT_EQ(result.body["total_nodes"], 8);
  Json content = read_json(content_file);
  // The content file is copied to the _trip directory unchanged.
  EXPECT_EQ(content, read_json(context.data / "t_trip" / "tutorial-content.json"));
  const Json& nodes = content["nodes"];
  const int expected[6][2] = {{20, 20}, {40, 20}, {60, 20}, {80, 20}, {20, 40}, {40, 40}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(nodes[i + 2]["id"], "dropbox-00" + std::to_string(i + 3));
    EXPECT_EQ(nodes[i + 2]["position"], (Json{{"x", expected[i][0]}, {"y", expected[i][1]}}));
  }
  // The node title comes from "step_1.jpg" by the same naming rule as gallery titles.
  EXPECT_EQ(nodes[2]["title"], "Step 1");
  EXPECT_EQ(nodes[2]["content"]["text"], "Image from Dropbox folder: /Steps");
  EXPECT_EQ(nodes[2]["media"]["url"], "https://www.dropbox.com/scl/fi/step_1.jpg?rlkey=k&dl=1");
  // Only the _trip blotter records the connection; the project's own blotter is left without it.
  EXPECT_EQ(read_json(context.data / "t_trip" / "orvex_blotter.json")["dropbox_connection"]["nodes_added"],
            6);
  EXPECT_FALSE(read_json(context.data / "t" / "orvex_blotter.json").contains("dropbox_connection"));
  // A second run goes on numbering after the nodes now there.
  GenerationResult again = generate_from_dropbox(context, "t", "tutorial", "/Steps", Json());
  // With 8 nodes now present, the next id is dropbox-009, and six more nodes bring the total to
  // 14.
  EXPECT_EQ(read_json(content_file)["nodes"][8]["id"], "dropbox-009");
  EXPECT_EQ(again.body["total_nodes"], 14);
}

}  // namespace
}  // namespace orvex::media::test
