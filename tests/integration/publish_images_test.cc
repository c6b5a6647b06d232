// Image consolidation during a publish, against a local image server: downloads named by
// the MD5 of their address, every page rewritten, redirects and production images left
// alone, and nothing fetched unless the user asks.
#include <atomic>

#include "core/crypto.h"
#include "publish_fixture.h"
#include "support/ftp_server.h"
#include "support/local_web_server.h"

namespace orvex::publish_test {
namespace {

class PublishImagesTest : public PublishServerTest {
 protected:
  static void SetUpTestSuite() {
    images = new testing::LocalWebServer();
    images->routes().Get("/img/photo.PNG", [](const httplib::Request&, httplib::Response& r) {
      ++hits;
      r.set_content("PNG-BYTES", "image/png");
    });
    images->routes().Get("/abc123", [](const httplib::Request&, httplib::Response& r) {
      ++hits;
      r.set_content("HOSTED", "image/jpeg");
    });
    images->routes().Get("/moved.jpg", [](const httplib::Request&, httplib::Response& r) {
      ++hits;
      r.set_redirect("/img/photo.PNG");
    });
    images->start();
    port = images->port();
    ftp = new testing::FtpServer();
    ASSERT_TRUE(ftp->start());
    // The image host of the hosting service is this server under another name; both names
    // are loopback, which only the allowed hosts reach.
    const std::string local = std::to_string(port);
    start_workbench({{"ORVEX_IMGBB_IMAGE_HOST", "localhost:" + local},
                     {"ORVEX_FETCH_ALLOWED_HOSTS", "127.0.0.1:" + local + ",localhost:" + local}});
  }
  static void TearDownTestSuite() {
    stop_workbench();
    delete images;
    delete ftp;
  }

  static std::string base() { return "http://127.0.0.1:" + std::to_string(port); }
  static std::string name_for(const std::string& url, const std::string& extension) {
    return "img_" + core::md5_hex(url).substr(0, 8) + "." + extension;
  }
  static void make_site(const std::string& name) {
    const std::string photo = base() + "/img/photo.PNG?size=large";
    make_project(name, "react",
                 {{"index.html", "<img src=\"" + photo + "\"><img src='" + base() +
                                     "/moved.jpg'><img src=\"https://mysite.example/images/own.png\">"},
                  {"about/about.html", "<img src=\"" + photo + "\">"},
                  {"js/data.json", "{\"pic\": \"http://localhost:" + std::to_string(port) + "/abc123\"}"}});
    const Json settings{{"host", "127.0.0.1"},       {"port", ftp->port()},
                        {"username", ftp->user()},   {"password", ftp->password()},
                        {"remote_path", "/" + name}, {"prod_url", "https://mysite.example/"}};
    ASSERT_EQ(post("/api/project/" + name + "/ftp-credentials/prod", settings).status, 200);
  }

  static testing::LocalWebServer* images;
  static testing::FtpServer* ftp;
  static int port;
  static std::atomic<int> hits;
};

testing::LocalWebServer* PublishImagesTest::images = nullptr;
testing::FtpServer* PublishImagesTest::ftp = nullptr;
int PublishImagesTest::port = 0;
std::atomic<int> PublishImagesTest::hits = 0;

TEST_F(PublishImagesTest, ConsolidatesExternalImagesIntoTheSite) {
  make_site("imgs");
  const Answer answer = post("/api/project/imgs/publish/prod", Json{{"consolidate_images", true}});

  ASSERT_EQ(answer.status, 200) << answer.body.dump();
  EXPECT_EQ(answer.body["images_consolidated"], 2);
  EXPECT_EQ(answer.body["message"],
            "Project published to PROD via FTP!  BLAMMO! Consolidated 2 external images to your domain!");
  const std::string photo_name = name_for(base() + "/img/photo.PNG", "png");
  const std::string hosted_name = name_for("http://localhost:" + std::to_string(port) + "/abc123", "jpg");
  const fs::path site = upload_folder("imgs", "react");
  EXPECT_EQ(read_bytes(site / "images" / photo_name), "PNG-BYTES");
  EXPECT_EQ(read_bytes(site / "images" / hosted_name), "HOSTED");
  EXPECT_EQ(read_bytes(site / "index.html"),
            "<img src=\"https://mysite.example/images/" + photo_name + "?size=large\"><img src='" + base() +
                "/moved.jpg'><img src=\"https://mysite.example/images/own.png\">");
  EXPECT_EQ(read_bytes(site / "about" / "about.html"),
            "<img src=\"https://mysite.example/images/" + photo_name + "?size=large\">");
  EXPECT_EQ(read_bytes(site / "js" / "data.json"),
            "{\"pic\": \"https://mysite.example/images/" + hosted_name + "\"}");
  EXPECT_EQ(read_bytes(ftp->root() / "imgs" / "images" / photo_name), "PNG-BYTES");
  EXPECT_NE(server->output().find("  Failed to download " + base() + "/moved.jpg: HTTP 302"), std::string::npos);
}

TEST_F(PublishImagesTest, NothingIsFetchedUnlessAsked) {
  make_site("plain");
  const int before = hits;
  const Answer answer = post("/api/project/plain/publish/prod", Json::object());
  ASSERT_EQ(answer.status, 200) << answer.body.dump();
  EXPECT_FALSE(answer.body.contains("images_consolidated"));
  EXPECT_EQ(hits, before);
  EXPECT_FALSE(fs::exists(upload_folder("plain", "react") / "images"));
  EXPECT_NE(server->output().find(
                "  Production URL set but image consolidation not requested - keeping external URLs as-is"),
            std::string::npos);
}

}  // namespace
}  // namespace orvex::publish_test
