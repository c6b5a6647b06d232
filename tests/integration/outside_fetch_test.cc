// Fetches of addresses found in pages (the page builder's image downloads, image
// consolidation at publish time) reach only public addresses: a page naming the
// workbench's own API as an image, directly, in another numeric form or through a redirect,
// gets no answer from it, and the answer says which images were left out and why. The
// local image server stands for a public host through the allowed-hosts setting.
#include <atomic>

#include "core/crypto.h"
#include "publish_fixture.h"
#include "support/ftp_server.h"
#include "support/local_web_server.h"

namespace orvex::publish_test {
namespace {

class OutsideFetchTest : public PublishServerTest {
 protected:
  static void SetUpTestSuite() {
    images = new testing::LocalWebServer();
    images->routes().Get("/photo.png", [](const httplib::Request&, httplib::Response& r) {
      ++photo_hits;
      r.set_content("PHOTO", "image/png");
    });
    images->routes().Get("/bounce.png", [](const httplib::Request&, httplib::Response& r) {
      r.set_redirect(token_url("b"));
    });
    images->start();
    ftp = new testing::FtpServer();
    ASSERT_TRUE(ftp->start());
    start_workbench({{"ORVEX_FETCH_ALLOWED_HOSTS", images->host_entry()}});
  }
  static void TearDownTestSuite() {
    stop_workbench();
    delete images;
    delete ftp;
  }

  static std::string image(const std::string& path) { return images->url(path); }
  // The workbench's own secret-bearing route, dressed as an image.
  static std::string token_url(const std::string& name, const std::string& host = "127.0.0.1") {
    return "http://" + host + ":" + std::to_string(server->port()) + "/api/project/vb/get-edit-token?" + name + ".png";
  }
  static Json skipped(const std::string& url, const std::string& reason) {
    return Json{{"url", url}, {"reason", reason}};
  }

  static testing::LocalWebServer* images;
  static testing::FtpServer* ftp;
  static std::atomic<int> photo_hits;
};

testing::LocalWebServer* OutsideFetchTest::images = nullptr;
testing::FtpServer* OutsideFetchTest::ftp = nullptr;
std::atomic<int> OutsideFetchTest::photo_hits = 0;

constexpr const char* kNotPublic = "127.0.0.1 is not a public address";

TEST_F(OutsideFetchTest, PageBuilderExportLeavesOutLoopbackImagesAndRedirectsToThem) {
  make_project("vb", "html", {});
  const std::string hex = token_url("h", "0x7f.1");
  const Json linked = Json::array({{{"url", image("/photo.png")}, {"filename", "photo.png"}},
                                   {{"url", token_url("a")}, {"filename", "token.png"}},
                                   {{"url", image("/bounce.png")}, {"filename", "bounce.png"}},
                                   {{"url", hex}, {"filename", "hex.png"}}});
  core::write_json_file(data() / "vb_trip" / "orvex_dropper.json",
                        Json{{"image_usage", {{"linked", {{"images", linked}}}}},
                             {"html_builder", {{"pages", {{"index", {{"modules", Json::array()}}}}}}}});

  const Answer answer = post("/api/html-builder/vb/export-static", Json::object());
  ASSERT_EQ(answer.status, 200) << answer.body.dump();
  EXPECT_EQ(answer.body["images_downloaded"], 1);
  EXPECT_EQ(answer.body["images_skipped"],
            Json::array({skipped(token_url("a"), kNotPublic), skipped(image("/bounce.png"), kNotPublic),
                         skipped(hex, kNotPublic)}));
  const fs::path images_dir = upload_folder("vb", "html") / "images";
  EXPECT_EQ(read_bytes(images_dir / "photo.png"), "PHOTO");
  for (const char* left_out : {"token.png", "bounce.png", "hex.png"}) EXPECT_FALSE(fs::exists(images_dir / left_out));
}

TEST_F(OutsideFetchTest, ConsolidationAtPublishLeavesOutLoopbackImagesWithTheirReason) {
  const std::string page = "<img src=\"" + image("/photo.png") + "\"><img src=\"" + token_url("c") +
                           "\"><img src=\"" + image("/bounce.png") + "\">";
  make_project("site", "react", {{"index.html", page}});
  const Json settings{{"host", "127.0.0.1"},     {"port", ftp->port()},       {"username", ftp->user()},
                      {"password", ftp->password()}, {"remote_path", "/site"}, {"prod_url", "https://mysite.example"}};
  ASSERT_EQ(post("/api/project/site/ftp-credentials/prod", settings).status, 200);
  const int before = photo_hits;

  const Answer answer = post("/api/project/site/publish/prod", Json{{"consolidate_images", true}});
  ASSERT_EQ(answer.status, 200) << answer.body.dump();
  EXPECT_EQ(answer.body["images_consolidated"], 1);
  // Consolidation follows no redirect: the bounce is left out with its status.
  EXPECT_EQ(answer.body["images_skipped"],
            Json::array({skipped(token_url("c"), kNotPublic), skipped(image("/bounce.png"), "HTTP 302")}));
  EXPECT_EQ(photo_hits, before + 1);
  const std::string copy = "img_" + core::md5_hex(image("/photo.png")).substr(0, 8) + ".png";
  EXPECT_EQ(read_bytes(ftp->root() / "site" / "index.html"),
            "<img src=\"https://mysite.example/images/" + copy + "\"><img src=\"" + token_url("c") + "\"><img src=\"" +
                image("/bounce.png") + "\">");
  EXPECT_EQ(tree_of(ftp->root() / "site" / "images"), (std::map<std::string, std::string>{{copy, "PHOTO"}}));
}

}  // namespace
}  // namespace orvex::publish_test
