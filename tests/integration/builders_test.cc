// The page builders over HTTP: the project taken from the Host header, answer shapes and
// status codes of refusals, and the background upload against a local Dropbox fake.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "support/local_web_server.h"
#include "support/server_fixture.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Drives the page-builder, tutorial and background-upload routes of a running server over HTTP,
// checking where saves land, the exact shape and status of answers and refusals, and what reaches
// a local Dropbox fake. SetUpTestSuite starts the fake and an image server first, because their
// addresses go into the server's environment. It then seeds the site, site_trip, tour and
// tour_trip folders that all tests of the suite share. Requests choose their project by the Host
// header: "name.localhost:port" is a project and "localhost:port" is the workbench. Json is
// nlohmann's ordered_json, so parsed answers keep their key order and that order can be compared.
void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

Json read(const fs::path& file) {
  std::ifstream in(file);
  return Json::parse(in);
}

// Dropbox's upload and shared-link endpoints; the link always exists already (409).
class DropboxFake {
 public:
  // Each upload overwrites upload_arg, authorization and body with what the server sent, and
  // answers a fixed id and name. The shared-link endpoint answers 409 with
  // shared_link_already_exists, so the server has to take its fallback for building the address.
  DropboxFake() {
    server_.Post("/2/files/upload", [this](const httplib::Request& r, httplib::Response& w) {
      upload_arg = r.get_header_value("Dropbox-API-Arg");
      authorization = r.get_header_value("Authorization");
      body = r.body;
      w.set_content(R"({"id":"id:abc123","name":"room.png"})", "application/json");
    });
    server_.Post("/2/sharing/create_shared_link_with_settings", [](const httplib::Request&, httplib::Response& w) {
      w.status = 409;
      w.set_content(R"({"error_summary":"shared_link_already_exists/"})", "application/json");
    });
    // The port is bound before the listener thread starts, so url() is usable as soon as the
    // constructor returns, and a free loopback port avoids clashes with other servers on the
    // machine.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  // stop() comes before join() because listen_after_bind only returns once the server is stopped;
  // joining first would block forever.
  ~DropboxFake() {
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // These are written by the handler on the listener thread and read by the tests only after their
  // own request has been answered.
  std::string upload_arg, authorization, body;

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

class BuildersApiTest : public testing::ServerTest {
 protected:
  // Both Dropbox URLs point at the same fake because it serves the API route and the content
  // route. ORVEX_FETCH_ALLOWED_HOSTS gets the image server's host entry so that the export may
  // download from it.
  static void SetUpTestSuite() {
    fake = new DropboxFake();
    images = new testing::LocalWebServer();
    images->routes().Get("/photo.png", [](const httplib::Request&, httplib::Response& r) {
      r.set_content("PHOTO", "image/png");
    });
    images->start();
    start_server({{"ORVEX_DROPBOX_API_URL", fake->url()},
                  {"ORVEX_DROPBOX_CONTENT_URL", fake->url()},
                  {"ORVEX_DROPBOX_DL_URL", "https://dl.example"},
                  {"DROPBOX_APP_KEY", "ownkey123"},
                  {"ORVEX_FETCH_ALLOWED_HOSTS", images->host_entry()}});
    // If start_server reported a fatal failure, the seeding below is skipped rather than run
    // against a server that never started.
    if (::testing::Test::HasFatalFailure()) return;
    const fs::path data = server->data();
    write(data / "site" / "orvex_blotter.json", R"({"project_type":"html"})");
    write(data / "site_trip" / "orvex_dropper.json", R"({"image_usage":{}})");
    // tour's blotter holds the token "t" while the token file holds "live-token". The upload test
    // expects "Bearer live-token", so the token file is the one that gets sent.
    write(data / "tour" / "orvex_blotter.json", R"({"project_type":"tutorial","dropbox_access_token":"t"})");
    write(data / "tour_trip" / "gallery-data.json", R"({"project":{},"nodes":[{"id":"a"}]})");
    write(data / "tour" / "keys" / "tokens" / "dropbox_tokens.json",
          R"({"access_token":"live-token","refresh_token":"r","expires_at":99999999999})");
  }
  // The server under test is stopped before the fakes it calls are deleted.
  static void TearDownTestSuite() {
    testing::ServerTest::TearDownTestSuite();
    delete fake;
    delete images;
  }

  // The Host header is set explicitly because it decides which project the request acts on.
  static httplib::Result post(const std::string& host, const std::string& path, const Json& body) {
    return server->client()->Post(path, {{"Host", host}}, body.dump(), "application/json");
  }
  static std::string site_host() { return "site.localhost:" + std::to_string(server->port()); }

  static DropboxFake* fake;
  static testing::LocalWebServer* images;
};

// Both pointers are set in SetUpTestSuite and deleted in TearDownTestSuite.
DropboxFake* BuildersApiTest::fake = nullptr;
testing::LocalWebServer* BuildersApiTest::images = nullptr;

TEST_F(BuildersApiTest, SavesGoToTheProjectNamedByTheHost) {
  auto saved = post(site_host(), "/api/html-builder/save", Json{{"modules", Json::array({{{"type", "text"}}})}});
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 200) << saved->body;
  const Json answer = Json::parse(saved->body);
  std::vector<std::string> keys;
  for (const auto& item : answer.items()) keys.push_back(item.key());
  // The answer's keys are compared as an ordered list, so both their order and their exact set are
  // checked.
  EXPECT_EQ(keys, (std::vector<std::string>{"success", "message", "project", "page", "modules_count", "timestamp"}));
  EXPECT_EQ(answer["message"], "HTML builder data saved to dropper and blotter for site");
  EXPECT_EQ(answer["page"], "index");
  // The timestamp in the answer must equal the last_modified value written into the blotter's
  // html_builder section.
  EXPECT_EQ(read(server->data() / "site" / "orvex_blotter.json")["html_builder"]["last_modified"], answer["timestamp"]);
  // The server's output is polled for this log line, waiting at most 2000.
  EXPECT_TRUE(server->wait_for_output(" HTML builder modules synced to blotter for project: site", 2000));

  // From the main host the starter's copy is meant; it is not there, so the save fails.
  auto template_save = post("localhost:" + std::to_string(server->port()), "/api/html-builder/save", Json::object());
  ASSERT_TRUE(template_save);
  EXPECT_EQ(template_save->status, 500);
  EXPECT_EQ(Json::parse(template_save->body)["success"], false);

  // A body that is not JSON ("{nope") gets 500 here, not 400.
  auto bad_json = server->client()->Post("/api/html-builder/save-pages", {{"Host", site_host()}}, "{nope", "application/json");
  ASSERT_TRUE(bad_json);
  EXPECT_EQ(bad_json->status, 500);
}

// The picker records a chosen image through the image tracking; the page refers to it by its
// address. The export downloads it and the exported page points at the copy.
TEST_F(BuildersApiTest, AnImageRecordedByThePickerIsDownloadedAtExport) {
  auto created = server->client()->Post("/create-project",
                                        httplib::Params{{"projectName", "Pics"}, {"projectType", "html"}, {"devProject", "pics"}});
  ASSERT_TRUE(created);
  ASSERT_EQ(created->status, 200) << created->body;
  const std::string photo = images->url("/photo.png");
  auto tracked = server->client()->Post("/api/project/pics/images/track",
                                        Json{{"source", "linked"}, {"url", photo}, {"filename", "photo.png"}}.dump(),
                                        "application/json");
  ASSERT_TRUE(tracked);
  ASSERT_EQ(tracked->status, 200) << tracked->body;
  const std::string host = "pics.localhost:" + std::to_string(server->port());
  // The image module's src is the image server's address, exactly as it was tracked above.
  const Json pages = {{"index", {{"title", "Home"}, {"modules", Json::array({{{"id", "i"}, {"type", "image"}, {"src", photo}}})}}}};
  auto saved = post(host, "/api/html-builder/save-pages", Json{{"pages", pages}, {"current_page", "index"}});
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 200) << saved->body;

  auto exported = post(host, "/api/html-builder/pics/export-static", Json::object());
  ASSERT_TRUE(exported);
  ASSERT_EQ(exported->status, 200) << exported->body;
  const Json answer = Json::parse(exported->body);
  // "1 images" means the tracked address was matched and downloaded, and images_skipped is empty.
  EXPECT_EQ(answer["message"], "Exported 1 pages and 1 images");
  EXPECT_EQ(answer["images_skipped"], Json::array());
  const fs::path out = server->data() / "pics" / "source" / "dist" / "upload-to-live";
  std::ifstream image(out / "images" / "photo.png");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(image), {}), "PHOTO");
  std::ifstream page(out / "index.html");
  const std::string html(std::istreambuf_iterator<char>(page), {});
  EXPECT_NE(html.find("<img src=\"images/photo.png\""), std::string::npos) << html;
  // The exported page keeps no trace of the original address; only the local copy is referenced.
  EXPECT_EQ(html.find(photo), std::string::npos);
}

TEST_F(BuildersApiTest, ExportRefusalsAnswerWithTheirStatus) {
  // A slug such as "../x.html" would leave the export folder, so the request is refused with 400
  // before any exported folder is created in site_trip.
  auto unsafe = post(site_host(), "/api/html-builder/export-pages", Json{{"pages", {{"x", {{"slug", "../x.html"}}}}}});
  ASSERT_TRUE(unsafe);
  EXPECT_EQ(unsafe->status, 400);
  EXPECT_FALSE(fs::exists(server->data() / "site_trip" / "exported"));

  // Another project's export is refused on the site's host; the workbench gets the 404.
  auto elsewhere = post(site_host(), "/api/html-builder/nothing/export-static", Json::object());
  ASSERT_TRUE(elsewhere);
  EXPECT_EQ(elsewhere->status, 403);
  auto missing = post("localhost:" + std::to_string(server->port()), "/api/html-builder/nothing/export-static",
                      Json::object());
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(Json::parse(missing->body)["error"], "Project data not found. Make sure you've saved your pages.");
}

TEST_F(BuildersApiTest, TutorialRefusalsAndDropboxStatus) {
  const std::string host = "localhost:" + std::to_string(server->port());
  struct Case {
    std::string method, path, body;
    int status;
    std::string error;
  };
  // Each case is a refusal whose whole body must be exactly {"success":false,"error":...}. The
  // cases include the "none" project, which has no folder, and a tutorial save whose error names
  // the trip folder none_trip.
  for (const Case& c : std::vector<Case>{
           {"PUT", "/api/tutorial/tour/nodes/a/convert", R"({"type":"chapter"})", 400, "Invalid node type"},
           {"PUT", "/api/tutorial/none/nodes/a", R"({"updates":{}})", 404, "Tutorial project not found"},
           {"POST", "/api/tutorial/tour/nodes/a/connections", R"({"target_node_id":"b"})", 400, "Invalid connection type"},
           {"DELETE", "/api/tutorial/tour/nodes/a/connections/b", "", 404, "Connection not found"},
           {"PUT", "/api/tutorial/tour/content/save", R"({"content":""})", 400, "No content provided"},
           {"POST", "/api/tutorial/none/save", R"({})", 404, "Project trip folder not found: none_trip"},
       }) {
    httplib::Request request;
    request.method = c.method;
    request.path = c.path;
    request.body = c.body;
    request.set_header("Host", host);
    request.set_header("Content-Type", "application/json");
    // send() is used because the cases mix PUT, POST and DELETE.
    auto result = server->client()->send(request);
    ASSERT_TRUE(result) << c.path;
    EXPECT_EQ(result->status, c.status) << c.method << " " << c.path << " " << result->body;
    EXPECT_EQ(Json::parse(result->body), (Json{{"success", false}, {"error", c.error}})) << c.path;
  }
  // The status of tour reports connected, consistent with the token file seeded for it.
  auto status = server->client()->Get("/api/tutorial/tour/dropbox/status");
  ASSERT_TRUE(status);
  EXPECT_EQ(Json::parse(status->body), (Json{{"connected", true}, {"project_type", "tutorial"}}));
  auto unknown = server->client()->Get("/api/tutorial/none/dropbox/status");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
  EXPECT_EQ(Json::parse(unknown->body), (Json{{"connected", false}, {"error", "Tutorial project not found"}}));
}

TEST_F(BuildersApiTest, BackgroundUploadFallsBackToTheDirectAddressWhenTheLinkExists) {
  httplib::MultipartFormDataItems items = {{"file", "PNGDATA", "room.png", "image/png"}};
  auto result = server->client()->Post("/api/tutorial/tour/upload-background", items);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->status, 200) << result->body;
  const Json answer = Json::parse(result->body);
  EXPECT_EQ(answer["url"], "https://dl.example/s/id:abc123/room.png");
  EXPECT_EQ(answer["path"], "/tutorial_backgrounds/room.png");
  // With its own token rather than the shared key, the limit is 999. One background is uploaded,
  // so 999 - 1 = 998 remain.
  EXPECT_EQ(answer["limit_info"], (Json{{"using_shared_key", false}, {"max_backgrounds", 999},
                                         {"current_backgrounds", 1}, {"remaining", 998}}));
  EXPECT_EQ(fake->authorization, "Bearer live-token");
  EXPECT_EQ(Json::parse(fake->upload_arg), (Json{{"path", "/tutorial_backgrounds/room.png"}, {"mode", "overwrite"}}));
  EXPECT_EQ(fake->body, "PNGDATA");

  auto no_file = server->client()->Post("/api/tutorial/tour/upload-background", httplib::MultipartFormDataItems{});
  ASSERT_TRUE(no_file);
  EXPECT_EQ(no_file->status, 400);
  // site has no Dropbox token, so its upload is refused with 401.
  auto not_connected = server->client()->Post("/api/tutorial/site/upload-background", items);
  ASSERT_TRUE(not_connected);
  EXPECT_EQ(not_connected->status, 401);
  EXPECT_EQ(Json::parse(not_connected->body)["error"], "Dropbox not connected");
}

}  // namespace
}  // namespace orvex
