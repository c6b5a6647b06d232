// Keeping the server equal to the site, against real servers (pyftpdlib with MLSD, the
// same without it, OpenSSH's sftp-server): after adds, edits (one that keeps size and
// modification time), deletions on the site, and deletions and changes on the server, a
// publish with `verify` and `delete_removed` leaves on the server exactly the site's files
// (by SHA-256) beside whatever was there that is not ours. Also the stall limit and the
// cancel of a running publish.
#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "publish/upload_plan.h"
#include "publish_fixture.h"
#include "support/ftp_server.h"
#include "support/sshd_server.h"

namespace orvex::publish_test {
namespace {

using Digests = std::map<std::string, std::string>;

// Relative path -> SHA-256 of every file below `root`.
Digests digests_of(const fs::path& root) {
  Digests digests;
  for (const auto& [relative, bytes] : tree_of(root)) digests[relative] = publish::file_sha256(root / relative);
  return digests;
}

std::vector<std::string> strings(const Json& list) { return list.get<std::vector<std::string>>(); }

// Rewrites a file with other bytes of the same length and puts its modification time back.
void edit_keeping_size_and_time(const fs::path& file) {
  const auto time = fs::last_write_time(file);
  std::string bytes = read_bytes(file);
  for (char& c : bytes) c = c == 'x' ? 'y' : 'x';
  write_bytes(file, bytes);
  fs::last_write_time(file, time);
}

enum class Kind { kFtp, kFtpListOnly, kSftp };

std::string kind_name(const ::testing::TestParamInfo<Kind>& info) {
  switch (info.param) {
    case Kind::kFtp: return "FtpWithMlsd";
    case Kind::kFtpListOnly: return "FtpWithListOnly";
    case Kind::kSftp: return "Sftp";
  }
  return "";
}

class PublishSyncTest : public PublishServerTest, public ::testing::WithParamInterface<Kind> {
 protected:
  static void SetUpTestSuite() {
    ftp = new testing::FtpServer();
    ftp_list_only = new testing::FtpServer({.no_mlsd = true});
    sshd = new testing::SshdServer();
    ASSERT_TRUE(ftp->start()) << ftp->log();
    ASSERT_TRUE(ftp_list_only->start()) << ftp_list_only->log();
    ASSERT_TRUE(sshd->start()) << sshd->log();
    start_workbench();
  }
  static void TearDownTestSuite() {
    stop_workbench();
    delete ftp;
    delete ftp_list_only;
    delete sshd;
  }

  // Points the project at this test's server and answers the folder its files land in.
  fs::path configure(const std::string& name) {
    Json settings;
    fs::path remote;
    if (GetParam() == Kind::kSftp) {
      const Answer key = post("/api/project/" + name + "/sftp-public-key/prod", Json::object());
      EXPECT_EQ(key.status, 200) << key.body.dump();
      sshd->authorize(key.body.value("public_key", ""));
      remote = sshd->folder() / name;
      settings = Json{{"protocol", "sftp"}, {"host", "127.0.0.1"}, {"port", sshd->port()},
                      {"username", sshd->user()}, {"remote_path", remote.string()}};
    } else {
      const testing::FtpServer& to = GetParam() == Kind::kFtp ? *ftp : *ftp_list_only;
      remote = to.root() / name;
      settings = Json{{"host", "127.0.0.1"}, {"port", to.port()}, {"username", to.user()},
                      {"password", to.password()}, {"remote_path", "/" + name}};
    }
    EXPECT_EQ(post("/api/project/" + name + "/ftp-credentials/prod", settings).status, 200);
    return remote;
  }
  static Json publish(const std::string& name, const Json& body) {
    const Answer answer = post("/api/project/" + name + "/publish/prod", body);
    EXPECT_EQ(answer.status, 200) << answer.body.dump();
    return answer.body;
  }
  static Json manifest_files(const std::string& name) {
    auto manifest = core::read_json_file(data() / name / ".orvex_publish_manifest.json");
    if (!manifest || manifest->empty()) return Json::object();
    return manifest->begin().value()["files"];
  }

  static testing::FtpServer* ftp;
  static testing::FtpServer* ftp_list_only;
  static testing::SshdServer* sshd;
};

testing::FtpServer* PublishSyncTest::ftp = nullptr;
testing::FtpServer* PublishSyncTest::ftp_list_only = nullptr;
testing::SshdServer* PublishSyncTest::sshd = nullptr;

TEST_P(PublishSyncTest, VerifyAndDeleteRemovedLeaveTheServerEqualToTheSite) {
  const std::string name = "sync" + std::to_string(static_cast<int>(GetParam()));
  const fs::path site = make_project(name, "react",
                                     {{"index.html", "<h1>home</h1>"},
                                      {"a/one.css", "one"},
                                      {"a/two.css", "two-xxxx"},
                                      {"b/c/deep.js", "deep"},
                                      {"keep/x.txt", "x"}});
  const fs::path remote = configure(name);
  const Json sync{{"verify", true}, {"delete_removed", true}};
  const Json first = publish(name, sync);
  EXPECT_EQ(first["success"], true) << first.dump();
  EXPECT_EQ(digests_of(remote), digests_of(site));
  EXPECT_EQ(first["drift"]["message"], "The server holds every published file as it was sent.");

  // On the site: a new file, an edit, an edit that keeps size and time, a removal.
  write_bytes(site / "n" / "new.txt", "new");
  write_bytes(site / "a" / "one.css", "one, longer");
  edit_keeping_size_and_time(site / "a" / "two.css");
  fs::remove_all(site / "b");
  // On the server: one of ours removed, one changed (same size, another time), and files
  // that are not ours, one of them in a folder whose files of ours go.
  fs::remove(remote / "keep" / "x.txt");
  write_bytes(remote / "index.html", "<h1>HOME</h1>");
  fs::last_write_time(remote / "index.html", fs::last_write_time(remote / "index.html") - std::chrono::hours(48));
  write_bytes(remote / "theirs.txt", "not ours");
  write_bytes(remote / "b" / "theirs.css", "not ours either");
  const Digests server_before = digests_of(remote);

  Json dry_body = sync;
  dry_body["dry_run"] = true;
  const Json dry = publish(name, dry_body);
  EXPECT_EQ(strings(dry["files_to_delete"]), (std::vector<std::string>{"b/c/deep.js"}));
  EXPECT_EQ(strings(dry["drift"]["missing"]), (std::vector<std::string>{"keep/x.txt"}));
  EXPECT_EQ(strings(dry["drift"]["changed"]), (std::vector<std::string>{"index.html"}));
  auto would_send = strings(dry["files"]);
  std::sort(would_send.begin(), would_send.end());
  EXPECT_EQ(would_send,
            (std::vector<std::string>{"a/one.css", "a/two.css", "index.html", "keep/x.txt", "n/new.txt"}));
  EXPECT_EQ(digests_of(remote), server_before);  // a dry run changes nothing

  const Json answer = publish(name, sync);
  EXPECT_EQ(answer["success"], true) << answer.dump();
  EXPECT_EQ(answer["drift"]["message"],
            "1 file missing on the server was sent again; 1 file changed on the server was sent again; "
            "1 unknown file on the server was left alone");
  EXPECT_EQ(strings(answer["drift"]["unknown"]), (std::vector<std::string>{"theirs.txt"}));
  EXPECT_EQ(strings(answer["files_deleted"]), (std::vector<std::string>{"b/c/deep.js"}));
  Digests expected = digests_of(site);
  expected["theirs.txt"] = publish::file_sha256(remote / "theirs.txt");
  expected["b/theirs.css"] = publish::file_sha256(remote / "b" / "theirs.css");
  EXPECT_EQ(digests_of(remote), expected);
  EXPECT_FALSE(fs::exists(remote / "b" / "c"));  // left empty by the removal
  EXPECT_FALSE(manifest_files(name).contains("b/c/deep.js"));
  const Json progress = get("/api/project/" + name + "/publish-progress").body;
  EXPECT_EQ(progress["deleted"], 1);
  EXPECT_EQ(progress["to_delete"], 1);

  if (GetParam() != Kind::kSftp) {  // the listings came by the way each server offers
    const auto commands = (GetParam() == Kind::kFtp ? ftp : ftp_list_only)->commands();
    const auto seen = [&commands](const std::string& verb) {
      return std::any_of(commands.begin(), commands.end(), [&](const std::string& c) { return c.rfind(verb, 0) == 0; });
    };
    EXPECT_TRUE(seen(GetParam() == Kind::kFtp ? "MLSD /" + name : "LIST /" + name));
  }

  // Equal now: the next check finds nothing and sends nothing.
  const Json again = publish(name, sync);
  EXPECT_EQ(again["files_uploaded"], 0) << again.dump();
  EXPECT_EQ(again["drift"]["missing"], Json::array());
  EXPECT_EQ(again["drift"]["changed"], Json::array());
  EXPECT_EQ(digests_of(remote), expected);
}

// Without the choice nothing is removed; a file the site never had is never removed.
TEST_P(PublishSyncTest, OnlyFilesTheManifestListsAreEverRemoved) {
  const std::string name = "only" + std::to_string(static_cast<int>(GetParam()));
  const fs::path site = make_project(name, "react", {{"s/a.html", "a"}, {"s/b.html", "b"}});
  const fs::path remote = configure(name);
  write_bytes(remote / "s" / "theirs.html", "t");
  publish(name, Json::object());
  fs::remove(site / "s" / "b.html");

  EXPECT_EQ(publish(name, Json{{"only_changed", true}}).contains("files_deleted"), false);
  EXPECT_TRUE(fs::exists(remote / "s" / "b.html"));
  fs::remove(site / "s" / "a.html");
  const Json answer = publish(name, Json{{"delete_removed", true}});
  EXPECT_EQ(strings(answer["files_deleted"]), (std::vector<std::string>{"s/a.html", "s/b.html"}));
  EXPECT_EQ(tree_of(remote), (std::map<std::string, std::string>{{"s/theirs.html", "t"}}));
}

INSTANTIATE_TEST_SUITE_P(Servers, PublishSyncTest,
                         ::testing::Values(Kind::kFtp, Kind::kFtpListOnly, Kind::kSftp), kind_name);

// A workbench whose stall limit is one second, so that a dead server is given up quickly.
class PublishStallTest : public PublishServerTest {
 protected:
  static void SetUpTestSuite() { start_workbench({{"ORVEX_PUBLISH_STALL_SECONDS", "1"}}); }
  static void TearDownTestSuite() { stop_workbench(); }

  static void configure(const std::string& name, const testing::FtpServer& to) {
    const Json settings{{"host", "127.0.0.1"}, {"port", to.port()}, {"username", to.user()},
                        {"password", to.password()}, {"remote_path", "/www"}};
    ASSERT_EQ(post("/api/project/" + name + "/ftp-credentials/prod", settings).status, 200);
  }
};

TEST_F(PublishStallTest, AServerThatStopsAnsweringEndsThePublishWithAClearError) {
  testing::FtpServer silent({.silent_stores = true});
  ASSERT_TRUE(silent.start());
  make_project("dead", "react", {{"p/1.html", "1"}, {"p/2.html", "2"}, {"q/3.html", "3"}});
  configure("dead", silent);
  const auto started = std::chrono::steady_clock::now();
  const Answer answer = post("/api/project/dead/publish/prod", Json{{"verify", true}});
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(answer.body["error"], "Publish stopped: no data moved to or from the server for 1 second (the stall limit).");
  EXPECT_LT(took, std::chrono::seconds(10));
  const Json progress = get("/api/project/dead/publish-progress").body;
  EXPECT_EQ(progress["running"], false);
  EXPECT_EQ(progress["phase"], "failed");
}

// A file refused in a folder the manifest knows is sent once more after the folder is
// made again; a server that dies during that second try still leaves the files that did
// arrive in the first round recorded, with what was sent.
TEST_F(PublishStallTest, AStallWhileAFileIsSentAgainKeepsWhatArrivedInTheManifest) {
  testing::FtpServer failing({.refuse_then_silent = "b.html"});
  ASSERT_TRUE(failing.start()) << failing.log();
  const fs::path site = make_project("retry", "react", {{"f/a.html", "a1"}, {"f/d.html", "d"}});
  configure("retry", failing);
  ASSERT_EQ(post("/api/project/retry/publish/prod", Json{{"only_changed", true}}).status, 200);
  write_bytes(site / "f" / "a.html", "a2-changed");
  write_bytes(site / "f" / "b.html", "b");

  const Answer answer = post("/api/project/retry/publish/prod", Json{{"only_changed", true}});
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(answer.body["error"], "Publish stopped: no data moved to or from the server for 1 second (the stall limit).");
  EXPECT_EQ(read_bytes(failing.root() / "www" / "f" / "a.html"), "a2-changed");
  auto manifest = core::read_json_file(data() / "retry" / ".orvex_publish_manifest.json");
  ASSERT_TRUE(manifest);
  const Json files = manifest->begin().value()["files"];
  ASSERT_TRUE(files.contains("f/a.html")) << files.dump();
  EXPECT_EQ(files["f/a.html"]["size"], 10);
  EXPECT_EQ(files["f/a.html"]["sha256"], publish::file_sha256(site / "f" / "a.html"));
  EXPECT_FALSE(files.contains("f/b.html"));
}

TEST_F(PublishStallTest, ARunningPublishCanBeCancelled) {
  testing::FtpServer slow({.store_delay = 0.2});
  ASSERT_TRUE(slow.start());
  std::map<std::string, std::string> site;
  for (int i = 0; i < 60; ++i) site["f/" + std::to_string(i) + ".html"] = std::to_string(i);
  make_project("long", "react", site);
  configure("long", slow);
  EXPECT_EQ(post("/api/project/long/publish-cancel", Json::object()).status, 409);  // nothing runs yet

  auto running = std::async(std::launch::async, [] { return post("/api/project/long/publish/prod", Json::object()); });
  for (int i = 0; i < 200 && get("/api/project/long/publish-progress").body.value("done", 0) < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const auto asked = std::chrono::steady_clock::now();
  const Answer cancel = post("/api/project/long/publish-cancel", Json::object());
  EXPECT_EQ(cancel.status, 200) << cancel.body.dump();
  const Answer answer = running.get();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(3));
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(answer.body["error"], "Publish cancelled: the files sent so far stay on the server.");
  // What arrived is in the manifest, so that the next publish of changed files goes on from there.
  auto manifest = core::read_json_file(data() / "long" / ".orvex_publish_manifest.json");
  ASSERT_TRUE(manifest);
  const std::size_t arrived = manifest->begin().value()["files"].size();
  EXPECT_GT(arrived, 0u);
  EXPECT_LT(arrived, 60u);
  EXPECT_EQ(get("/api/project/long/publish-progress").body["running"], false);
}

}  // namespace
}  // namespace orvex::publish_test
