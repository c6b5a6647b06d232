// Projects served under their own host names, http://<dev_project>.localhost:<port>/.
#include <gtest/gtest.h>

#include <fstream>

#include "support/server_fixture.h"

namespace orvex {
namespace {

using testing::ServerProcess;
namespace fs = std::filesystem;

// Creates the parent folders first, then writes through a temporary stream, which replaces any
// earlier content.
void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// One server serves the whole suite, and later tests change its files. The last test deletes
// my-site_trip, which earlier tests read, so declaration order matters. DEV_MODE is needed for the
// no-cache check.
class PreviewTest : public testing::ServerTest {
 protected:
  static void SetUpTestSuite() {
    start_server({{"DEV_MODE", "1"}});
    // If the server failed to start, writing files would be pointless, so the setup stops here.
    if (::testing::Test::HasFatalFailure()) return;
    const fs::path data = server->data();
    // Each layout exercises one root rule. my-site is served from its trip folder. pics and tour
    // have gallery and tutorial subpages. empty has an empty trip folder over a dist build. raw is
    // served from the project folder itself, next to secret files.
    write(data / "my-site" / "orvex_blotter.json", R"({"dev_project":"my-site","project_type":"react"})");
    write(data / "my-site_trip" / "index.html", "trip index");
    write(data / "my-site_trip" / "app.js", "console.log(1)");
    write(data / "my-site_trip" / "orvex_blotter.json", R"({"edit_token":"secret"})");
    write(data / "my-site" / "source" / "dist" / "index.html", "dist index");
    write(data / "other_trip" / "index.html", "other site");
    write(data / "pics" / "orvex_blotter.json", R"({"project_type":"gallery"})");
    write(data / "pics_trip" / "timeline" / "index.html", "timeline page");
    write(data / "pics_trip" / "grid" / "index.html", "grid page");
    write(data / "pics_trip" / "index.html", "gallery hub");
    write(data / "tour" / "orvex_blotter.json", R"({"project_type":"tutorial"})");
    write(data / "tour_trip" / "location" / "white-room.html", "white room");
    write(data / "tour_trip" / "location" / "index.html", "locations");
    fs::create_directories(data / "empty_trip");
    write(data / "empty" / "source" / "dist" / "index.html", "hidden by the empty trip");
    write(data / "raw" / "orvex_blotter.json", R"({"project_type":"html"})");
    write(data / "raw" / "keys" / "id_raw", "PRIVATE KEY");
    write(data / "raw" / "raw.json", R"({"token":"x"})");
    write(data / "raw" / "page.html", "raw page");
  }

  // Every request goes to the same local server. Only the Host header, "<label>:<port>", chooses
  // the project.
  static httplib::Result get(const std::string& host_label, const std::string& path) {
    const std::string host = host_label + ":" + std::to_string(server->port());
    return server->client()->Get(path, {{"Host", host}});
  }

};

// pics "/" gives the timeline page rather than the hub index. "/grid" and "/grid/" both reach
// grid/index.html. A parent-folder escape is refused both literally and when percent-encoded.
TEST_F(PreviewTest, ServesEachProjectFromItsRootByTheRules) {
  struct Case {
    std::string host, path;
    int status;
    std::string body;
  };
  for (const Case& c : std::vector<Case>{
           {"my-site.localhost", "/", 200, "trip index"},
           {"my-site.localhost", "/index.html", 200, "trip index"},
           {"pics.localhost", "/", 200, "timeline page"},
           {"pics.localhost", "/grid", 200, "grid page"},
           {"pics.localhost", "/grid/", 200, "grid page"},
           {"tour.localhost", "/", 200, "white room"},
           {"raw.localhost", "/page.html", 200, "raw page"},
           {"my-site.localhost", "/missing.css", 404, "Not found"},
           {"my-site.localhost", "/../other_trip/index.html", 404, "Not found"},
           {"my-site.localhost", "/%2e%2e/other_trip/index.html", 404, "Not found"},
       }) {
    auto answer = get(c.host, c.path);
    ASSERT_TRUE(answer) << c.host << c.path;
    EXPECT_EQ(answer->status, c.status) << c.host << c.path;
    EXPECT_EQ(answer->body, c.body) << c.host << c.path;
  }
}

// With no favicon.ico in the trip, the workbench's icon from the source tree is returned byte for
// byte. The write below then places a site icon that must take precedence.
TEST_F(PreviewTest, ASiteWithoutAnIconGetsTheWorkbenchIcon) {
  auto icon = get("my-site.localhost", "/favicon.ico");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->status, 200);
  std::ifstream file(fs::path(ORVEX_SOURCE_DIR) / "resources/static/img/favicon.ico", std::ios::binary);
  const std::string expected((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(icon->body, expected);
  write(server->data() / "my-site_trip" / "favicon.ico", "own icon");
  EXPECT_EQ(get("my-site.localhost", "/favicon.ico")->body, "own icon") << "a site's own icon wins";
}

// The keys folder, the blotter and <name>.json all answer 404. The body must not leak the edit
// token or the key text either.
TEST_F(PreviewTest, SecretsAreNeverServedEvenFromTheProjectFolder) {
  for (const auto& [host, path] : std::vector<std::pair<std::string, std::string>>{
           {"raw.localhost", "/keys/id_raw"}, {"raw.localhost", "/orvex_blotter.json"},
           {"raw.localhost", "/raw.json"}, {"my-site.localhost", "/orvex_blotter.json"}}) {
    auto answer = get(host, path);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 404) << host << path;
    EXPECT_EQ(answer->body.find("secret"), std::string::npos);
    EXPECT_EQ(answer->body.find("PRIVATE"), std::string::npos);
  }
}

// An empty trip folder hides the dist build. The answer is a 200 page naming the empty path. An
// unknown project gets the same kind of page.
TEST_F(PreviewTest, NoBuildPageAndHostNameRules) {
  auto empty = get("empty.localhost", "/");
  EXPECT_EQ(empty->status, 200);
  EXPECT_NE(empty->body.find("<!doctype html><h1>empty</h1>"), std::string::npos);
  EXPECT_NE(empty->body.find("No build at <code>" + (server->data() / "empty_trip").string()), std::string::npos);
  EXPECT_NE(get("nobody.localhost", "/")->body.find("<h1>nobody</h1>"), std::string::npos);

  // Not preview host names: they reach the application.
  EXPECT_EQ(get("My-Site.localhost", "/api/project/my-site/live-reload")->status, 200);
  // Mixed case or an extra label means the name is not a preview host, so the request reaches the
  // application instead of my-site's files.
  EXPECT_EQ(get("My-Site.localhost", "/")->body.find("trip index"), std::string::npos);
  EXPECT_EQ(get("a.b.localhost", "/index.html")->status, 404);
  EXPECT_NE(get("a.b.localhost", "/index.html")->body, "trip index");
  // Passed through on a preview host: the project's own API; the workbench's own reads are
  // for the workbench's pages.
  auto api = get("my-site.localhost", "/api/project/my-site/live-reload");
  EXPECT_EQ(api->status, 200) << api->body;
  EXPECT_NE(api->body.find(R"("dev_project":"my-site")"), std::string::npos) << api->body;
  // On a preview host the project's own API passes through, but the workbench's session read is
  // refused with 403.
  EXPECT_EQ(get("my-site.localhost", "/api/server-session")->status, 403);
}

// In dev mode scripts are sent with no-cache headers and an explicit charset. HTML pages carry no
// Cache-Control at all.
TEST_F(PreviewTest, NoCacheOnlyForNonHtmlFilesInDevMode) {
  auto script = get("my-site.localhost", "/app.js");
  EXPECT_EQ(script->get_header_value("Cache-Control"), "no-cache, no-store, must-revalidate, max-age=0");
  EXPECT_EQ(script->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
  auto page = get("my-site.localhost", "/index.html");
  EXPECT_TRUE(page->get_header_value("Cache-Control").empty());
}

// With the trip folder gone, "/" falls back to source/dist. A missing file then falls back to
// index.html at the data root, which is removed again afterwards.
TEST_F(PreviewTest, FallsBackToDistAndToTheDataRootIndex) {
  fs::remove_all(server->data() / "my-site_trip");
  EXPECT_EQ(get("my-site.localhost", "/")->body, "dist index");
  write(server->data_root() / "index.html", "data root page");
  auto missing = get("my-site.localhost", "/nothing.png");
  EXPECT_EQ(missing->status, 200);
  EXPECT_EQ(missing->body, "data root page");
  fs::remove(server->data_root() / "index.html");
}

}  // namespace
}  // namespace orvex
