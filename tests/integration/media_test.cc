// The media services over HTTP against the real binary, with Dropbox and imgbb replaced by
// local fakes: the whole connect, pick and generate road, the refusals, and the uploads
// with image tracking.
#include <gtest/gtest.h>

#include "core/json_io.h"
#include "support/fake_dropbox.h"
#include "support/fake_imgbb.h"
#include "support/server_fixture.h"

namespace orvex {
namespace {

using core::Json;
using testing::FakeDropbox;
using testing::FakeImgbb;
using testing::ServerProcess;
namespace fs = std::filesystem;

// Each test gets a new fake Dropbox, a new fake imgbb and a new server process, so nothing written
// by one test, such as a connection or a tracked image, carries over to another test.
class MediaHttpTest : public ::testing::Test {
 protected:
  // Everything the server reads at start has to exist before server.start(): the project folders,
  // the key file and the environment. Only "gal" gets its own app key file. "site" depends on the
  // shared key from the environment, which is the difference the key-info and key-status checks
  // measure.
  void SetUp() override {
    make_project("gal", "gallery");
    make_project("site", "html");
    core::write_text_file(server.data() / "gal" / "keys" / "dropbox_app_key.txt", "galKey123");
    core::write_json_file(server.data() / "gal" / "source" / "dist" / "orvex_dropper.json",
                          Json{{"project_name", "gal"}});
    // The API URL and the web URL both point at the same fake, so the OAuth page and the later API
    // calls are all answered locally.
    server.set_env("ORVEX_DROPBOX_API_URL", dropbox.url());
    server.set_env("ORVEX_DROPBOX_WEB_URL", dropbox.url());
    server.set_env("ORVEX_IMGBB_API_URL", imgbb.url());
    server.set_env("ORVEX_SHARED_DROPBOX_APP_KEY", "sharedkey123456");
    server.set_env("DROPBOX_APP_KEY", "sharedkey123456");
    server.set_env("IMGBB_API_KEY", "imgbb-key");
    // ASSERT stops the test here if the binary fails to start, and it prints the server's output.
    ASSERT_TRUE(server.start()) << server.output();
  }

  // Writes the blotter with dev_project and project_type, then creates the source folder and the
  // <name>_trip folder. Generated gallery data is later read from both of these, and the two
  // copies are expected to match.
  void make_project(const std::string& name, const std::string& type) {
    core::write_json_file(server.data() / name / "orvex_blotter.json",
                          Json{{"dev_project", name}, {"project_type", type}});
    fs::create_directories(server.data() / name / "source");
    fs::create_directories(server.data() / (name + "_trip"));
  }

  // Records a failure but returns an empty Json instead of stopping when the request failed or the
  // body is not JSON. A later comparison then fails with a readable value.
  Json body_of(const httplib::Result& result) {
    EXPECT_TRUE(result);
    if (!result) return Json();
    auto parsed = core::parse_json(result->body);
    EXPECT_TRUE(parsed) << result->body;
    return parsed ? *parsed : Json();
  }

  // Walks the browser's road: start, the Dropbox page, back to the callback.
  std::string connect(const std::string& project, const std::string& return_url) {
    auto client = server.client();
    // The caller passes return_url already percent-encoded, so it goes into the query unchanged.
    // The start route must answer with a 307 redirect to the Dropbox web page.
    auto start = client->Get("/auth/dropbox/start/" + project + "?return_url=" + return_url);
    EXPECT_TRUE(start && start->status == 307);
    if (!start) return "";
    // The host part of Location is cut off by the length of the fake's URL, and the path is sent
    // to the fake through its own client. The fake answers with a redirect back to the server's
    // callback.
    httplib::Client web(dropbox.url());
    auto page = web.Get(start->get_header_value("Location").substr(dropbox.url().size()));
    EXPECT_TRUE(page);
    const std::string back = page->get_header_value("Location");
    // rfind with a start of 0 only matches at position 0. This checks that the callback URL begins
    // with this server's localhost address.
    EXPECT_EQ(back.rfind("http://localhost:" + std::to_string(server.port()) + "/auth/dropbox/callback?", 0),
              0u);
    // Only the part from "/auth/" onward is sent, through the server client. The result is
    // "<status> <Location>", or empty if the callback request failed.
    auto done = client->Get(back.substr(back.find("/auth/")));
    EXPECT_TRUE(done);
    return done ? std::to_string(done->status) + " " + done->get_header_value("Location") : "";
  }

  // Members are built in declaration order, so both fakes exist and have URLs before SetUp hands
  // them to the server. The server is destroyed first.
  FakeDropbox dropbox;
  FakeImgbb imgbb{"imgbb-key"};
  ServerProcess server;
};

TEST_F(MediaHttpTest, ConnectPickGenerateDisconnect) {
  auto client = server.client();
  // Before the connect, the status is false. Because gal has its own key, key-info reports no
  // shared key and the 999 image limit.
  EXPECT_EQ(body_of(client->Get("/api/project/gal/dropbox/status")), (Json{{"connected", false}}));
  EXPECT_EQ(body_of(client->Get("/api/project/gal/dropbox/key-info")),
            (Json{{"using_shared_key", false}, {"max_images", 999}}));
  const std::string port = std::to_string(server.port());
  // The encoded return_url decodes to the gal dashboard. The callback sends the browser there with
  // dropbox=connected appended.
  EXPECT_EQ(connect("gal", "http%3A%2F%2Flocalhost%3A" + port + "%2Fdashboard%2Fproject%2Fgal"),
            "307 http://localhost:" + port + "/dashboard/project/gal?dropbox=connected");
  EXPECT_EQ(body_of(client->Get("/api/project/gal/dropbox/status")), (Json{{"connected", true}}));
  // The token the server hands out must equal the one the fake most recently issued.
  const std::string token = dropbox.current_access_token();
  EXPECT_EQ(body_of(client->Get("/api/project/gal/dropbox/token"))["access_token"], token);
  // Tokens are never served as files nor printed.
  EXPECT_EQ(client->Get("/files/gal/keys/tokens/dropbox_tokens.json")->status, 404);

  dropbox.add_folder("/Italy");
  dropbox.add_file("/Italy/rome_1.jpg", 10, 1000, 1000);
  dropbox.add_file("/Italy/venice_2.jpg", 10, 1600, 900);
  // Folder listing counts the two files added under /Italy. current_folder stays null until a
  // generation picks a folder.
  Json folders = body_of(client->Get("/api/project/gal/dropbox/list"));
  EXPECT_EQ(folders["folders"], (Json::parse(R"([{"name":"Italy","path":"/Italy","file_count":2}])")));
  EXPECT_TRUE(folders["current_folder"].is_null());

  auto generated =
      client->Post("/api/gallery/gal/generate-data", R"({"folder_path": "/Italy"})", "application/json");
  Json answer = body_of(generated);
  EXPECT_EQ(generated->status, 200);
  EXPECT_EQ(answer["message"], "Gallery data generated successfully");
  EXPECT_EQ(answer["photos_count"], 2);
  // The same gallery data is written into both source and gal_trip.
  Json record = *core::read_json_file(server.data() / "gal" / "source" / "gallery-data.json");
  EXPECT_EQ(record, *core::read_json_file(server.data() / "gal_trip" / "gallery-data.json"));
  // 1600 by 900 reduces to 16:9, which the second photo is expected to carry.
  EXPECT_EQ(record["photos"][1]["aspect_ratio"], "16:9");
  // The generation stores its folder, so the listing now reports /Italy as current.
  EXPECT_EQ(body_of(client->Get("/api/project/gal/dropbox/list"))["current_folder"], "/Italy");

  // The fake answers 409 for an unknown path. The server passes that status through and puts it in
  // the error text.
  auto link = client->Post("/api/project/gal/dropbox/get-temp-link", R"({"path": "/missing.jpg"})",
                           "application/json");
  EXPECT_EQ(link->status, 409);
  EXPECT_EQ(body_of(link)["error"], "Dropbox API error: 409");

  // Neither the access token nor the refresh token may appear anywhere in the server's output.
  EXPECT_EQ(server.output().find(token), std::string::npos);
  EXPECT_EQ(server.output().find(dropbox.refresh_token()), std::string::npos);
  EXPECT_EQ(body_of(client->Post("/api/project/gal/dropbox/disconnect"))["message"],
            "Dropbox disconnected successfully");
  // A second disconnect finds nothing and answers 404. Listing afterwards is refused with 401.
  auto again = client->Post("/api/project/gal/dropbox/disconnect");
  EXPECT_EQ(again->status, 404);
  EXPECT_EQ(body_of(again)["error"], "No Dropbox connection found");
  EXPECT_EQ(client->Get("/api/project/gal/dropbox/list")->status, 401);
}

TEST_F(MediaHttpTest, RefusalsKeepTheirForms) {
  auto client = server.client();
  // The start route answers an unknown project with a plain-text 404, not JSON.
  auto unknown = client->Get("/auth/dropbox/start/ghost");
  EXPECT_EQ(unknown->status, 404);
  EXPECT_EQ(unknown->body, "Project 'ghost' not found");
  EXPECT_EQ(client->Get("/auth/dropbox/callback?state=made-up")->body, "Invalid or expired OAuth state.");
  // "site" is an html project, so gallery generation refuses it with a FastAPI-style detail body.
  auto wrong_type = client->Post("/api/gallery/site/generate-data", "", "application/json");
  EXPECT_EQ(wrong_type->status, 400);
  EXPECT_EQ(body_of(wrong_type), (Json{{"detail", "Not a Gallery or Tutorial project"}}));
  EXPECT_EQ(body_of(client->Post("/api/gallery/ghost/generate-data", "", "application/json")),
            (Json{{"detail", "Project not found"}}));
  // gal is not connected in this test, so the 401 comes back even though the body is not JSON.
  auto not_connected = client->Post("/api/gallery/gal/generate-data", "not json", "text/plain");
  EXPECT_EQ(not_connected->status, 401);
  EXPECT_EQ(body_of(not_connected)["error"], "Dropbox not connected");
  // Shared key in use from the environment until the project has its own.
  EXPECT_EQ(body_of(client->Get("/api/project/site/dropbox/key-info")),
            (Json{{"using_shared_key", true}, {"max_images", 12}}));
  // The server rejects "my-key" and accepts "MyKey9". Once site has its own key, its limit rises
  // from 12 to 999.
  auto bad_key =
      client->Post("/api/project/site/dropbox/save-key", R"({"app_key": "my-key"})", "application/json");
  EXPECT_EQ(bad_key->status, 400);
  EXPECT_EQ(body_of(bad_key)["error"], "Invalid app key format");
  EXPECT_EQ(body_of(client->Post("/api/project/site/dropbox/save-key", R"({"app_key": "MyKey9"})",
                                 "application/json")),
            (Json{{"success", true}, {"message", "App key saved successfully"}, {"app_key", "MyKey9"}}));
  EXPECT_EQ(body_of(client->Get("/api/project/site/dropbox/key-info"))["max_images"], 999);
  // In form encoding "+" decodes to a space, so a token of only whitespace counts as no token.
  EXPECT_EQ(body_of(client->Post("/save_dropbox_token", "token=+", "application/x-www-form-urlencoded")),
            (Json{{"success", false}, {"message", "No token provided"}}));
  EXPECT_EQ(body_of(client->Post("/save_dropbox_token", "token=abc",
                                 "application/x-www-form-urlencoded"))["message"],
            "Dropbox token saved!");
  // The token file is written under the data root's security folder with owner read and write
  // only. Masking with perms::all drops the special bits before comparing.
  const fs::path legacy = server.data_root() / "security" / "dropbox_token.txt";
  EXPECT_EQ(fs::status(legacy).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// A gallery someone made is kept by the time machine before a generation replaces it, and
// the generation is taken back over HTTP into every copy.
TEST_F(MediaHttpTest, GenerationOverACuratedGalleryIsTakenBack) {
  auto client = server.client();
  // A curated gallery sits in gal_trip before any generation, so the generation has something to
  // replace.
  const Json curated{{"trip", {{"title", "Coast walk"}}},
                     {"photos", Json::array({Json{{"filename", "b.jpg"}, {"title", "Mine"}}})}};
  core::write_json_file(server.data() / "gal_trip" / "gallery-data.json", curated);
  // The result of connect is not checked here. The return_url carries no port.
  connect("gal", "http%3A%2F%2Flocalhost%2Fdashboard%2Fproject%2Fgal");
  dropbox.add_file("/Italy/rome_1.jpg", 10, 1000, 1000);

  Json generated = body_of(client->Post("/api/gallery/gal/generate-data", R"({"folder_path": "/Italy"})",
                                        "application/json"));
  // Because curated data existed, generation answers with the id of a snapshot. The time machine
  // lists exactly that one snapshot.
  ASSERT_TRUE(generated["snapshot_id"].is_string()) << generated.dump();
  const std::string id = generated["snapshot_id"];
  Json listed = body_of(client->Get("/api/project/gal/time-machine/snapshots"));
  ASSERT_EQ(listed["snapshots"].size(), 1u);
  EXPECT_EQ(listed["snapshots"][0]["id"], id);

  // Undo with that id restores the curated data, with its one photo, into both the trip copy and
  // the source copy.
  auto undone = client->Post("/api/gallery/gal/generate-data/undo", Json{{"snapshot_id", id}}.dump(),
                             "application/json");
  EXPECT_EQ(undone->status, 200);
  EXPECT_EQ(body_of(undone)["photos_count"], 1);
  for (const fs::path& copy :
       {server.data() / "gal_trip" / "gallery-data.json", server.data() / "gal" / "source" / "gallery-data.json"}) {
    EXPECT_EQ(*core::read_json_file(copy), curated) << copy;
  }
  // An id with no matching snapshot gets 404 with success false.
  auto unknown = client->Post("/api/gallery/gal/generate-data/undo", R"({"snapshot_id": "nope_20240101_000000"})",
                              "application/json");
  EXPECT_EQ(unknown->status, 404);
  EXPECT_EQ(body_of(unknown), (Json{{"success", false}, {"error", "Snapshot not found"}}));
  // Undo is refused with 400 for a non-gallery project, and with 422 when snapshot_id is absent.
  EXPECT_EQ(client->Post("/api/gallery/site/generate-data/undo", R"({"snapshot_id": "x"})", "application/json")
                ->status,
            400);
  EXPECT_EQ(client->Post("/api/gallery/gal/generate-data/undo", "{}", "application/json")->status, 422);
}

TEST_F(MediaHttpTest, KeyStatusTellsThePanelWhatAFirstConnectionNeeds) {
  auto client = server.client();
  const std::string callback = "http://localhost:" + std::to_string(server.port()) + "/auth/dropbox/callback";
  // has_key is true for both projects: gal through its own key file, site through the shared
  // environment key. own_key tells them apart. redirect_uri is built from the server's port.
  EXPECT_EQ(body_of(client->Get("/api/project/gal/dropbox/key-status")),
            (Json{{"has_key", true}, {"own_key", true}, {"redirect_uri", callback}}));
  EXPECT_EQ(body_of(client->Get("/api/project/site/dropbox/key-status")),
            (Json{{"has_key", true}, {"own_key", false}, {"redirect_uri", callback}}));
}

TEST_F(MediaHttpTest, UploadTrackAndList) {
  auto client = server.client();
  // The upload goes in the multipart field "file". The fake imgbb returns a URL that ends in the
  // original filename, and it records the raw bytes it received.
  httplib::MultipartFormDataItems form = {{"file", "PNGDATA", "beach day.png", "image/png"}};
  Json uploaded = body_of(client->Post("/api/project/gal/images/upload-local", form));
  EXPECT_EQ(uploaded["url"], "https://i.ibb.co/img1/beach day.png");
  EXPECT_EQ(imgbb.uploads().at(0).image, "PNGDATA");
  httplib::MultipartFormDataItems tiff = {{"file", "II*", "scan.tiff", "image/tiff"}};
  // upload-local refuses a .tiff by its extension, while upload-imgbb at 212 accepts the same
  // file. The extension check applies only to the project route.
  auto refused = client->Post("/api/project/gal/images/upload-local", tiff);
  EXPECT_EQ(refused->status, 400);
  EXPECT_EQ(body_of(refused)["error"], "Invalid file type. Allowed: jpg, jpeg, png, gif, webp, svg, bmp");
  EXPECT_EQ(body_of(client->Post("/api/images/upload-imgbb", tiff))["success"], true);
  // A form without a "file" part is rejected with 422.
  EXPECT_EQ(client->Post("/api/images/upload-imgbb", httplib::MultipartFormDataItems{{"other", "x", "", ""}})
                ->status,
            422);

  const std::string track = R"({"source": "imgbb", "url": "https://i.ibb.co/img1/x.png", "filename": "x.png",
                                "uploaded_date": "2024-05-01T10:00:00"})";
  EXPECT_EQ(body_of(client->Post("/api/project/gal/images/track", track, "application/json"))["message"],
            "Image tracked successfully");
  // A track request with an empty url is refused with 400.
  EXPECT_EQ(client->Post("/api/project/gal/images/track", R"({"url": ""})", "application/json")->status, 400);
  EXPECT_EQ(body_of(client->Post("/api/project/site/images/track", R"({"url": "u"})", "application/json")),
            (Json{{"success", false}, {"error", "Project not found"}}));
  Json listed = body_of(client->Get("/api/project/gal/images/list?source=imgbb"));
  EXPECT_EQ(listed["images"][0]["filename"], "x.png");
  // A total of 1 shows that the uploads above added no tracked entries. Only the explicit track
  // call did.
  Json all = body_of(client->Get("/api/images/all"));
  EXPECT_EQ(all["total"], 1);
  EXPECT_EQ(all["images"][0]["url"], "https://i.ibb.co/img1/x.png");
  EXPECT_EQ(
      body_of(client->Post("/save_imgbb_key", "api_key=k2", "application/x-www-form-urlencoded"))["message"],
      "ImgBB key saved!");
}

}  // namespace
}  // namespace orvex
