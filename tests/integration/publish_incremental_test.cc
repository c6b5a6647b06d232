// Publishing only what changed: the manifest beside the project's data, the dry run, and a
// partial publish whose failed file stays out of the manifest so the next run sends it.
#include <algorithm>

#include "publish_fixture.h"
#include "support/ftp_server.h"

namespace orvex::publish_test {
namespace {

class PublishIncrementalTest : public PublishServerTest {
 protected:
  static void SetUpTestSuite() { start_workbench(); }
  static void TearDownTestSuite() { stop_workbench(); }

  static void configure(const std::string& name, const testing::FtpServer& to) {
    const Json settings{{"host", "127.0.0.1"}, {"port", to.port()}, {"username", to.user()},
                        {"password", to.password()}, {"remote_path", "/www"}};
    ASSERT_EQ(post("/api/project/" + name + "/ftp-credentials/prod", settings).status, 200);
  }
  static Json publish(const std::string& name, const Json& body) {
    const Answer answer = post("/api/project/" + name + "/publish/prod", body);
    EXPECT_EQ(answer.status, 200) << answer.body.dump();
    return answer.body;
  }
  static std::vector<std::string> sorted(const Json& list) {
    auto items = list.get<std::vector<std::string>>();
    std::sort(items.begin(), items.end());
    return items;
  }
  static Json manifest_files(const std::string& name) {
    auto manifest = core::read_json_file(data() / name / ".orvex_publish_manifest.json");
    if (!manifest || manifest->empty()) return Json::object();
    return manifest->begin().value()["files"];
  }
};

TEST_F(PublishIncrementalTest, SendsOnlyNewAndChangedFiles) {
  testing::FtpServer ftp;
  ASSERT_TRUE(ftp.start());
  const fs::path folder = make_project("inc", "react", {{"p/index.html", "home"}, {"a/one.css", "1"}, {"a/two.css", "2"}});
  configure("inc", ftp);
  const Json only_changed{{"only_changed", true}};

  EXPECT_EQ(sorted(publish("inc", only_changed)["files"]),
            (std::vector<std::string>{"www/a/one.css", "www/a/two.css", "www/p/index.html"}));
  EXPECT_EQ(manifest_files("inc").size(), 3u);

  write_bytes(folder / "a" / "two.css", "2 changed");
  write_bytes(folder / "b" / "new.js", "new");
  const Json dry = publish("inc", Json{{"only_changed", true}, {"dry_run", true}});
  EXPECT_EQ(sorted(dry["files"]), (std::vector<std::string>{"a/two.css", "b/new.js"}));
  EXPECT_EQ(dry["files_unchanged"], 2);
  EXPECT_EQ(read_bytes(ftp.root() / "www" / "a" / "two.css"), "2");  // a dry run sends nothing

  const Json answer = publish("inc", only_changed);
  EXPECT_EQ(sorted(answer["files"]), (std::vector<std::string>{"www/a/two.css", "www/b/new.js"}));
  EXPECT_EQ(answer["files_unchanged"], 2);
  EXPECT_EQ(tree_of(ftp.root() / "www"),
            (std::map<std::string, std::string>{
                {"p/index.html", "home"}, {"a/one.css", "1"}, {"a/two.css", "2 changed"}, {"b/new.js", "new"}}));

  // Without the choice every file goes again (all in sub-folders, so no timestamp check).
  EXPECT_EQ(publish("inc", Json::object())["files_uploaded"], 4);
}

TEST_F(PublishIncrementalTest, AFailedFileStaysOutOfTheManifestAndIsSentNextTime) {
  testing::FtpServer refusing({.refuse = "b.txt"});
  ASSERT_TRUE(refusing.start());
  make_project("part", "react", {{"sub/a.txt", "a"}, {"sub/b.txt", "b"}});
  configure("part", refusing);

  const Json first = publish("part", Json{{"only_changed", true}});
  EXPECT_EQ(first["files"], (Json{"www/sub/a.txt"}));
  const Json manifest = manifest_files("part");
  EXPECT_TRUE(manifest.contains("sub/a.txt"));
  EXPECT_FALSE(manifest.contains("sub/b.txt"));
  EXPECT_NE(server->output().find("  Failed to upload b.txt: 550 Refused by the test server."), std::string::npos);

  const Json dry = publish("part", Json{{"only_changed", true}, {"dry_run", true}});
  EXPECT_EQ(dry["files"], (Json{"sub/b.txt"}));
}

// Folders the manifest knows files in are not made again; if one was removed on the server
// meanwhile, the store there fails, the folder is made after all and the file sent.
TEST_F(PublishIncrementalTest, AFolderRemovedOnTheServerIsMadeAgain) {
  testing::FtpServer ftp;
  ASSERT_TRUE(ftp.start());
  const fs::path folder = make_project("gone", "react", {{"a/b/one.css", "1"}, {"a/b/two.css", "2"}, {"a/c.js", "c"}});
  configure("gone", ftp);
  const Json only_changed{{"only_changed", true}};
  EXPECT_EQ(publish("gone", only_changed)["files_uploaded"], 3);

  fs::remove_all(ftp.root() / "www" / "a" / "b");
  write_bytes(folder / "a" / "b" / "two.css", "2 changed");
  const Json answer = publish("gone", only_changed);
  EXPECT_EQ(answer["files"], (Json{"www/a/b/two.css"}));
  EXPECT_EQ(read_bytes(ftp.root() / "www" / "a" / "b" / "two.css"), "2 changed");
  const Json progress = get("/api/project/gone/publish-progress").body;
  EXPECT_EQ(progress["done"], 1);
  EXPECT_EQ(progress["total"], 1);
}

TEST_F(PublishIncrementalTest, ProgressIsReportedAndEndsFinished) {
  testing::FtpServer ftp;
  ASSERT_TRUE(ftp.start());
  make_project("prog", "react", {{"x/1.txt", "1"}, {"x/2.txt", "2"}});
  configure("prog", ftp);
  publish("prog", Json::object());
  const Json progress = get("/api/project/prog/publish-progress").body;
  EXPECT_EQ(progress["running"], false);
  EXPECT_EQ(progress["phase"], "finished");
  EXPECT_EQ(progress["done"], 2);
  EXPECT_EQ(progress["total"], 2);
}

// A server that refuses the removal and cannot list the folder either: nothing shows the
// file gone, so the removal is reported as failed and the manifest keeps the file for the
// next publish to remove.
TEST_F(PublishIncrementalTest, ARefusedRemovalIsAFailureWhenNoListingShowsTheFileGone) {
  testing::FtpServer stubborn({.refuse_dele = true, .refuse_listing = true});
  ASSERT_TRUE(stubborn.start()) << stubborn.log();
  const fs::path site = make_project("stubborn", "react", {{"a/keep.html", "k"}, {"a/old.html", "o"}});
  configure("stubborn", stubborn);
  ASSERT_EQ(post("/api/project/stubborn/publish/prod", Json{{"only_changed", true}}).status, 200);
  fs::remove(site / "a" / "old.html");

  const Answer answer = post("/api/project/stubborn/publish/prod", Json{{"delete_removed", true}});
  EXPECT_EQ(answer.status, 200) << answer.body.dump();
  EXPECT_EQ(answer.body["success"], false);
  EXPECT_EQ(answer.body["files_deleted"], Json::array());
  ASSERT_EQ(answer.body["failed_deletions"].size(), 1u) << answer.body.dump();
  EXPECT_EQ(answer.body["failed_deletions"][0]["name"], "a/old.html");
  EXPECT_TRUE(fs::exists(stubborn.root() / "www" / "a" / "old.html"));
  auto manifest = core::read_json_file(data() / "stubborn" / ".orvex_publish_manifest.json");
  ASSERT_TRUE(manifest);
  EXPECT_TRUE(manifest->begin().value()["files"].contains("a/old.html"));
}

}  // namespace
}  // namespace orvex::publish_test
