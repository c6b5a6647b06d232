/*
 * Tests the naming, the address finding and the full consolidation run. The last two tests work in
 * a temporary folder. The final one starts a local web server so that real fetches happen, and
 * checks which addresses are downloaded, which are skipped with what reason, and how the page is
 * rewritten.
 */
#include "publish/image_consolidation.h"

#include <gtest/gtest.h>

#include <atomic>

#include "core/crypto.h"
#include "support/local_web_server.h"
#include "support/server_fixture.h"

namespace orvex::publish {
namespace {

// Expected names are rebuilt from the same MD5 prefix, so only the choice of extension is under
// test.
TEST(ConsolidatedImageName, ExtensionFromTheAddress) {
  struct Case {
    std::string url, extension;
  };
  // Covers an uppercase extension followed by a query, a dot that lies only in the host, a known
  // type, a non-image type, and svg.
  const std::vector<Case> cases = {
      {"https://a.example/photo.PNG?size=large", "png"},
      {"https://i.ibb.co/Abc123/x", "jpg"},  // the host's dots are no extension
      {"https://a.example/pic.webp", "webp"},
      {"https://a.example/doc.pdf", "jpg"},
      {"https://a.example/logo.svg", "svg"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(consolidated_image_name(c.url), "img_" + core::md5_hex(c.url).substr(0, 8) + "." + c.extension);
  }
}

TEST(FindExternalImageUrls, ThreePatternsWithoutRepeats) {
  const std::string text =
      "<img src=\"https://cdn.example/a.JPG\"> <img src='https://cdn.example/a.JPG'>"
      " <img src=\"http://i.ibb.co/Zx9/pic\"> https://www.dropbox.com/s/k/map.svg"
      " https://dl.dropbox.com/s/k/raw?dl=1 https://cdn.example/page.html";
  // The order follows the patterns: the first pattern yields a.JPG and map.svg, and the image-host
  // pattern yields the ibb address. The second a.JPG is a repeat, and neither the raw?dl=1 address
  // nor page.html ends in an image extension, so no pattern takes them.
  EXPECT_EQ(find_external_image_urls(text, "i.ibb.co"),
            (std::vector<std::string>{"https://cdn.example/a.JPG", "https://www.dropbox.com/s/k/map.svg",
                                      "http://i.ibb.co/Zx9/pic"}));
}

// The only image address contains the production base, so nothing is fetched. The count is zero,
// images/ still gets created, and the page is unchanged.
TEST(ConsolidateImages, NothingToFetchLeavesFilesAndMakesTheFolder) {
  orvex::testing::TempDir temp;
  const std::string page = "<img src=\"https://mysite.example/images/own.png\">";
  core::write_text_file(temp.path() / "index.html", page);
  const Json result = consolidate_images_to_production(temp.path(), "https://mysite.example", {}, "i.ibb.co");
  EXPECT_EQ(result, (Json{{"images_consolidated", 0}, {"images_folder", "images/"}, {"images_skipped", Json::array()}}));
  EXPECT_TRUE(fs::is_directory(temp.path() / "images"));
  EXPECT_EQ(core::read_text_file(temp.path() / "index.html"), page);
}

// A page that names the workbench's own API as an image must not make the server fetch
// it: only public addresses are fetched, apart from the allowed hosts.
TEST(ConsolidateImages, NonPublicAddressesAreLeftOutWithTheirReason) {
  // Counts requests to the route that is not allowed; zero proves the address was refused before
  // any request reached the server.
  std::atomic<int> secret_hits = 0;
  orvex::testing::LocalWebServer images;
  images.routes().Get("/a.png", [](const httplib::Request&, httplib::Response& r) { r.set_content("A", "image/png"); });
  images.routes().Get("/secret.png", [&](const httplib::Request&, httplib::Response& r) {
    ++secret_hits;
    r.set_content("SECRET", "image/png");
  });
  images.start();
  // The allowed entry names the server as localhost; its numeric address is not allowed.
  const std::string allowed = images.url("/a.png", "localhost");
  // Same server and port, reached through a numeric host form that the allowed list does not name.
  const std::string loopback = images.url("/secret.png", "2130706433");
  orvex::testing::TempDir temp;
  const std::string page = "<img src=\"" + allowed + "\"><img src=\"" + loopback + "\">";
  core::write_text_file(temp.path() / "index.html", page);

  // The allowed entry uses the "host:port" form, matching the localhost address built above.
  const Json result =
      consolidate_images_to_production(temp.path(), "https://mysite.example", {}, "i.ibb.co",
                                       {"localhost:" + std::to_string(images.port())});
  EXPECT_EQ(result["images_consolidated"], 1);
  EXPECT_EQ(result["images_skipped"],
            Json::array({{{"url", loopback}, {"reason", "127.0.0.1 is not a public address"}}}));
  EXPECT_EQ(secret_hits, 0);
  const std::string copy = consolidated_image_name(allowed);
  // The copy holds the served body under the name derived from the allowed address.
  EXPECT_EQ(core::read_text_file(temp.path() / "images" / copy), "A");
  // Only the fetched address is replaced; the refused one stays in the page as it was.
  EXPECT_EQ(core::read_text_file(temp.path() / "index.html"),
            "<img src=\"https://mysite.example/images/" + copy + "\"><img src=\"" + loopback + "\">");
}

}  // namespace
}  // namespace orvex::publish
