/*
 * Tests StaticMount on a temporary tree: a root holding css/site.css and secret/key.txt, with
 * outside.txt one level above the root as the target of escape attempts. get builds a request for
 * a path, method and headers and serves it. The cases cover a served file's type and path, 404 for
 * folders, the bare prefix, missing files, upward escapes and the hidden folder, 405 for POST, the
 * prefix boundary of covers, a link leading out of the root, and both kinds of conditional
 * request.
 */
#include "http/static_mount.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/server_fixture.h"

namespace orvex::http {
namespace {

namespace fs = std::filesystem;

class StaticMountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = temp.path() / "root";
    fs::create_directories(root / "css");
    fs::create_directories(root / "secret");
    std::ofstream(root / "css" / "site.css") << "body{}";
    std::ofstream(root / "secret" / "key.txt") << "hidden";
    std::ofstream(temp.path() / "outside.txt") << "outside";
  }

  Reply get(const StaticMount& mount, const std::string& path,
            const std::vector<std::pair<std::string, std::string>>& headers = {}, const std::string& method = "GET") {
    // Reset on each call so headers of an earlier call do not carry over.
    raw = httplib::Request();
    raw.method = method;
    raw.path = path;
    raw.target = path;
    for (const auto& [name, value] : headers) raw.headers.emplace(name, value);
    Request request(raw);
    return mount.serve(request);
  }

  orvex::testing::TempDir temp;
  fs::path root;
  httplib::Request raw;
};

TEST_F(StaticMountTest, ServesFilesWithTypeAndRefusesTheRest) {
  // Hides every file whose first path part is "secret".
  StaticMount mount("/static", root, [](const fs::path& relative) { return *relative.begin() == "secret"; });
  Reply css = get(mount, "/static/css/site.css");
  EXPECT_EQ(css.status, 200);
  EXPECT_EQ(css.content_type, "text/css; charset=utf-8");
  EXPECT_EQ(css.file, root / "css" / "site.css");

  // Folders, the prefix with or without '/', a missing file, ".." escapes and the hidden folder,
  // reached directly or through "..", must all look absent.
  for (const std::string path : {"/static/css", "/static/css/", "/static/", "/static", "/static/missing.js",
                                 "/static/../outside.txt", "/static/css/../../outside.txt",
                                 "/static/secret/key.txt", "/static/css/../secret/key.txt"}) {
    EXPECT_EQ(get(mount, path).status, 404) << path;
  }
  EXPECT_EQ(get(mount, "/static/css/site.css", {}, "POST").status, 405);
  EXPECT_TRUE(mount.covers("/static/x"));
  EXPECT_FALSE(mount.covers("/staticx"));
}

TEST_F(StaticMountTest, SymbolicLinkOutOfTheRootIsRefused) {
  // The link lies inside the root but leads outside it, so the realpath check refuses it.
  fs::create_symlink(temp.path() / "outside.txt", root / "link.txt");
  StaticMount mount("/static", root);
  EXPECT_EQ(get(mount, "/static/link.txt").status, 404);
}

TEST_F(StaticMountTest, ConditionalRequests) {
  StaticMount mount("/static", root);
  Reply first = get(mount, "/static/css/site.css");
  const std::string etag = first.header("ETag");
  const std::string modified = first.header("Last-Modified");
  ASSERT_FALSE(etag.empty());
  ASSERT_FALSE(modified.empty());
  EXPECT_EQ(get(mount, "/static/css/site.css", {{"If-None-Match", etag}}).status, 304);
  // A tag other than the file's own gives the full file.
  EXPECT_EQ(get(mount, "/static/css/site.css", {{"If-None-Match", "\"other\""}}).status, 200);
  EXPECT_EQ(get(mount, "/static/css/site.css", {{"If-Modified-Since", modified}}).status, 304);
  // The epoch date is older than the file, so the file counts as modified.
  EXPECT_EQ(get(mount, "/static/css/site.css", {{"If-Modified-Since", "Thu, 01 Jan 1970 00:00:00 GMT"}}).status, 200);
}

}  // namespace
}  // namespace orvex::http
