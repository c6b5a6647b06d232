// Publishing by FTP against a real pyftpdlib server on loopback: what arrives on the
// server's disk, what is left behind, the answer's file list, the refusals, and that the
// password stays in the credential store.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "publish_fixture.h"
#include "support/ftp_server.h"

namespace orvex::publish_test {
namespace {

// One FTP server and one workbench serve the whole suite, so remote folders and projects left by
// earlier tests stay in place; the FTP server is started before the workbench.
class PublishFtpTest : public PublishServerTest {
 protected:
  static void SetUpTestSuite() {
    ftp = new testing::FtpServer();
    // The FTP server's log is printed if it fails to start.
    ASSERT_TRUE(ftp->start()) << ftp->log();
    start_workbench();
  }
  static void TearDownTestSuite() {
    stop_workbench();
    delete ftp;
  }

  // The password is part of the settings; save_settings posts them to the credential endpoint.
  static Json ftp_settings(const testing::FtpServer& to, const std::string& remote_path) {
    return Json{{"protocol", "ftp"},     {"host", "127.0.0.1"},         {"port", to.port()},
                {"username", to.user()}, {"password", to.password()}, {"remote_path", remote_path}};
  }
  static void save_settings(const std::string& name, const Json& settings) {
    const Answer saved = post("/api/project/" + name + "/ftp-credentials/prod", settings);
    ASSERT_EQ(saved.status, 200) << saved.body.dump();
  }
  // Sorted because the upload order is not checked.
  static std::vector<std::string> sorted_files(const Json& answer) {
    std::vector<std::string> files = answer["files"].get<std::vector<std::string>>();
    std::sort(files.begin(), files.end());
    return files;
  }

  static testing::FtpServer* ftp;
};

testing::FtpServer* PublishFtpTest::ftp = nullptr;

TEST_F(PublishFtpTest, SendsTheSiteByteForByteAndLeavesTheRestBehind) {
  std::string binary;
  // All 256 byte values, to prove the transfer is binary and not text mode.
  for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
  // Among these files, the .env files, .hidden, photo.psd and orvex_blotter.json must not be sent.
  const fs::path folder = make_project("shop", "html",
                                       {{"index.html", "<h1>home</h1>"},
                                        {".htaccess", "RewriteEngine On"},
                                        {".env", "SECRET=1"},
                                        {".hidden", "x"},
                                        {"orvex_blotter.json", "{}"},
                                        {"photo.psd", "PSD"},
                                        {"css/app.css", "body{}"},
                                        {"css/.htaccess", "Deny from all"},
                                        {"css/.env", "X=1"},
                                        {"css/deep/x.js", "let x;"},
                                        {"data/blob.bin", binary}});
  // The ignore file sits in the project folder, not in the export folder, and holds one pattern
  // and a comment line; the console line checked below reports 2 patterns.
  write_bytes(data() / "shop" / ".ftpignore", "*.psd\n  # a comment\n");
  write_bytes(folder / "media" / "exact.bin", "");
  // Exactly 50 MiB is still sent and one byte more is skipped, so the size limit includes 50 MiB
  // itself.
  fs::resize_file(folder / "media" / "exact.bin", 50ull * 1024 * 1024);
  write_bytes(folder / "media" / "over.bin", "");
  fs::resize_file(folder / "media" / "over.bin", 50ull * 1024 * 1024 + 1);
  save_settings("shop", ftp_settings(*ftp, "/public_html/site"));

  const Answer answer = post("/api/project/shop/publish/prod", Json::object());

  ASSERT_EQ(answer.status, 200) << answer.body.dump();
  EXPECT_EQ(answer.body["message"], "Project published to PROD via FTP!");
  EXPECT_EQ(answer.body["protocol"], "ftp");
  EXPECT_FALSE(answer.body.contains("images_consolidated"));
  // Top-level files are listed by bare name, nested ones with the remote path prefix
  // "public_html/site/". Both .htaccess files are sent although other dot files are skipped, and
  // css/.env is left out.
  const std::vector<std::string> expected = {".htaccess",
                                             "index.html",
                                             "public_html/site/css/.htaccess",
                                             "public_html/site/css/app.css",
                                             "public_html/site/css/deep/x.js",
                                             "public_html/site/data/blob.bin",
                                             "public_html/site/media/exact.bin"};
  EXPECT_EQ(sorted_files(answer.body), expected);
  EXPECT_EQ(answer.body["files_uploaded"], expected.size());

  auto arrived = tree_of(ftp->root() / "public_html" / "site");
  // Equal sizes mean nothing beyond the expected files reached the remote folder.
  ASSERT_EQ(arrived.size(), expected.size());
  EXPECT_EQ(arrived["index.html"], "<h1>home</h1>");
  EXPECT_EQ(arrived[".htaccess"], "RewriteEngine On");
  EXPECT_EQ(arrived["css/.htaccess"], "Deny from all");
  EXPECT_EQ(arrived["css/deep/x.js"], "let x;");
  EXPECT_EQ(arrived["data/blob.bin"], binary);
  EXPECT_EQ(arrived["media/exact.bin"].size(), 50ull * 1024 * 1024);

  const std::string console = server->output();
  // Each line must appear somewhere in the console output, in any order; the indentation is part
  // of the text.
  for (const char* line : {" Loaded 2 patterns from .ftpignore", " Connecting to FTP server: 127.0.0.1",
                           " Deploying to remote path: /public_html/site",
                           " Current FTP directory: /public_html/site", "  Skipping ignored: .env",
                           "  Skipping dot file: .hidden", "  Skipping ignored: photo.psd",
                           "  Skipping ignored: orvex_blotter.json", "  Skipping large file (>50.0MB): over.bin",
                           "    Remote file doesn't exist yet (new file)", "    FTP Response: 226",
                           "    New file created successfully", " Uploaded: index.html (verified)",
                           "    Returned to directory: /public_html/site"}) {
    EXPECT_NE(console.find(line), std::string::npos) << "missing console line: " << line;
  }
  // The password must appear nowhere in the console, in the answer, or in any file under the data
  // root outside the security folder.
  EXPECT_EQ(console.find(ftp->password()), std::string::npos);
  EXPECT_EQ(answer.body.dump().find(ftp->password()), std::string::npos);
  EXPECT_EQ(file_containing(server->data_root(), ftp->password(), server->data_root() / "security"), "");
}

TEST_F(PublishFtpTest, RepublishReplacesFilesAndSeesTheNewTimestamp) {
  const fs::path folder = make_project("again", "html", {{"index.html", "v1"}, {"js/app.js", "one"}});
  save_settings("again", ftp_settings(*ftp, "/again"));
  ASSERT_EQ(post("/api/project/again/publish/prod", Json::object()).status, 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // MDTM has whole seconds
  write_bytes(folder / "index.html", "version two");
  write_bytes(folder / "js" / "app.js", "two");

  const Answer answer = post("/api/project/again/publish/prod", Json::object());

  ASSERT_EQ(answer.status, 200) << answer.body.dump();
  // On the second publish only the changed files are listed; the nested one carries "again/", the
  // remote path without its leading slash.
  EXPECT_EQ(sorted_files(answer.body), (std::vector<std::string>{"again/js/app.js", "index.html"}));
  EXPECT_EQ(read_bytes(ftp->root() / "again" / "index.html"), "version two");
  EXPECT_EQ(read_bytes(ftp->root() / "again" / "js" / "app.js"), "two");
  EXPECT_NE(server->output().find("    Timestamp changed - file successfully updated"), std::string::npos);
}

// With "/" as the remote path, files land in the login folder and the names carry no prefix.
TEST_F(PublishFtpTest, RootRemotePathStoresInTheLoginFolder) {
  make_project("rooted", "react", {{"top.html", "t"}, {"assets/a.css", "a"}});
  save_settings("rooted", ftp_settings(*ftp, "/"));
  const Answer answer = post("/api/project/rooted/publish/prod", Json::object());
  ASSERT_EQ(answer.status, 200) << answer.body.dump();
  EXPECT_EQ(sorted_files(answer.body), (std::vector<std::string>{"assets/a.css", "top.html"}));
  EXPECT_EQ(read_bytes(ftp->root() / "top.html"), "t");
  EXPECT_EQ(read_bytes(ftp->root() / "assets" / "a.css"), "a");
}

// A gallery project uploads from its trip folder, and the project's .ftpignore is not applied
// there: raw.psd is sent.
TEST_F(PublishFtpTest, UserIgnorePatternsDoNotReachATripFolder) {
  make_project("pics", "gallery", {{"index.html", "g"}, {"raw.psd", "P"}});
  write_bytes(data() / "pics" / ".ftpignore", "*.psd\n");
  save_settings("pics", ftp_settings(*ftp, "/pics"));
  const Answer answer = post("/api/project/pics/publish/prod", Json::object());
  ASSERT_EQ(answer.status, 200) << answer.body.dump();
  EXPECT_EQ(sorted_files(answer.body), (std::vector<std::string>{"index.html", "raw.psd"}));
  EXPECT_EQ(read_bytes(ftp->root() / "pics" / "raw.psd"), "P");
}

// Each project is set up to reach one refusal: no export folder, no build, no settings, SFTP
// without a key, a wrong password, and no password at all.
TEST_F(PublishFtpTest, RefusalsFollowTheErrorTable) {
  make_project("noexport", "html", {});
  fs::remove_all(upload_folder("noexport", "html"));
  make_project("nobuild", "react", {});
  fs::remove_all(upload_folder("nobuild", "react"));
  make_project("nosettings", "react", {{"a.html", "a"}});
  make_project("nokey", "react", {{"a.html", "a"}});
  save_settings("nokey", Json{{"protocol", "sftp"}, {"host", "127.0.0.1"}, {"username", "u"}});
  make_project("badlogin", "react", {{"a.html", "a"}});
  Json wrong = ftp_settings(*ftp, "/x");
  wrong["password"] = "not the password";
  save_settings("badlogin", wrong);
  make_project("nopass", "react", {{"a.html", "a"}});
  Json without = ftp_settings(*ftp, "/x");
  without.erase("password");
  save_settings("nopass", without);

  struct Case {
    std::string path;
    int status;
    std::string error;
  };
  // "shop" was made by the first test; only its environment is wrong here.
  const std::vector<Case> cases = {
      {"/api/project/shop/publish/staging", 400, "Environment must be 'prod'"},
      {"/api/project/ghost/publish/prod", 404, "Project not found"},
      {"/api/project/noexport/publish/prod", 400,
       "upload-to-live folder not found. Run 'Export Static Site' first before publishing."},
      {"/api/project/nobuild/publish/prod", 400, "Project not built yet. Run build first."},
      {"/api/project/nosettings/publish/prod", 400, "FTP/SFTP not configured for prod"},
      {"/api/project/nokey/publish/prod", 400, "SFTP key not found. Please generate an SSH key first."},
      {"/api/project/badlogin/publish/prod", 500,
       "Publish failed: 530 Authentication failed. Check the user name and password in the publish settings."},
      {"/api/project/nopass/publish/prod", 500, "Publish failed: no FTP password is saved for prod"},
  };
  // Each answer body must hold exactly one "error" key.
  for (const Case& c : cases) {
    const Answer answer = post(c.path, Json::object());
    EXPECT_EQ(answer.status, c.status) << c.path;
    EXPECT_EQ(answer.body, (Json{{"error", c.error}})) << c.path;
  }
}

TEST_F(PublishFtpTest, SettingsKeepThePasswordOutOfTheBlotter) {
  make_project("cfg", "react", {{"a.html", "a"}});
  // With nothing saved, the defaults come back: protocol ftp, port 21, remote path "/", and
  // has_credentials false.
  const Answer empty = get("/api/project/cfg/ftp-credentials/prod");
  EXPECT_EQ(empty.body, (Json{{"protocol", "ftp"}, {"host", ""}, {"port", 21}, {"username", ""},
                              {"remote_path", "/"}, {"prod_url", ""}, {"has_credentials", false}}));

  const Answer saved = post("/api/project/cfg/ftp-credentials/prod",
                            Json{{"protocol", "sftp"}, {"host", "h.example"}, {"username", "me"},
                                 {"password", "hunter2-secret"}});
  // The message names the environment and protocol in upper case. Reading the settings back gives
  // port 22 for SFTP and never the password, only has_credentials.
  EXPECT_EQ(saved.body, (Json{{"success", true}, {"message", "PROD SFTP credentials saved"}}));
  const Answer read = get("/api/project/cfg/ftp-credentials/prod");
  EXPECT_EQ(read.body, (Json{{"protocol", "sftp"}, {"host", "h.example"}, {"port", 22}, {"username", "me"},
                             {"remote_path", "/"}, {"prod_url", ""}, {"has_credentials", true}}));
  EXPECT_EQ(get("/api/project/cfg/ftp-password-status/prod").body["saved"], true);

  const fs::path store = server->data_root() / "security" / "ftp_credentials.json";
  // The store file must be 0600 and its folder 0700; `& 0777` keeps the permission bits only.
  struct stat file_stat {}, folder_stat {};
  ASSERT_EQ(::stat(store.c_str(), &file_stat), 0);
  ASSERT_EQ(::stat(store.parent_path().c_str(), &folder_stat), 0);
  EXPECT_EQ(file_stat.st_mode & 0777, 0600);
  EXPECT_EQ(folder_stat.st_mode & 0777, 0700);
  // The password may appear only inside the security folder.
  EXPECT_EQ(file_containing(server->data_root(), "hunter2-secret", store.parent_path()), "");

  // A save without a password removes the stored one.
  EXPECT_EQ(post("/api/project/cfg/ftp-credentials/prod", Json{{"host", "h.example"}, {"username", "me"}}).body,
            (Json{{"success", true}, {"message", "PROD FTP credentials saved"}}));
  EXPECT_EQ(get("/api/project/cfg/ftp-password-status/prod").body["saved"], false);
  EXPECT_EQ(read_bytes(store).find("hunter2-secret"), std::string::npos);
  // Only prod is accepted, and an unknown project's body is the same as in the publish table.
  EXPECT_EQ(post("/api/project/cfg/ftp-credentials/staging", Json::object()).status, 400);
  EXPECT_EQ(post("/api/project/ghost/ftp-credentials/prod", Json::object()).body,
            (Json{{"error", "Project not found"}}));
}

TEST_F(PublishFtpTest, LegacyBlotterPasswordIsStillHonoured) {
  // The password sits in the blotter under ftp.prod and not in the credential store; publishing
  // must still log in with it.
  Json blotter{{"ftp",
                {{"prod",
                  {{"protocol", "ftp"}, {"host", "127.0.0.1"}, {"port", ftp->port()}, {"username", ftp->user()},
                   {"password", ftp->password()}, {"remote_path", "/legacy"}}}}}};
  make_project("legacy", "react", {{"index.html", "old"}}, blotter);
  const Answer answer = post("/api/project/legacy/publish/prod", Json::object());
  ASSERT_EQ(answer.status, 200) << answer.body.dump();
  EXPECT_EQ(read_bytes(ftp->root() / "legacy" / "index.html"), "old");
}

// A server whose MDTM never moves: the top-level file is sent but not counted, and the
// publish says it is not complete.
TEST_F(PublishFtpTest, UnchangedTimestampLeavesTheFileOutOfTheList) {
  testing::FtpServerOptions options;
  // frozen_mdtm keeps the server's modification time fixed, so the change check after each upload
  // always sees the old time.
  options.frozen_mdtm = true;
  testing::FtpServer frozen(options);
  ASSERT_TRUE(frozen.start());
  make_project("frozen", "react", {{"index.html", "one"}, {"sub/page.html", "p"}});
  save_settings("frozen", ftp_settings(frozen, "/"));
  // The first publish creates both files.
  ASSERT_EQ(post("/api/project/frozen/publish/prod", Json::object()).status, 200);
  // Only index.html changes before the second publish.
  write_bytes(upload_folder("frozen", "react") / "index.html", "two");

  const Answer answer = post("/api/project/frozen/publish/prod", Json::object());

  ASSERT_EQ(answer.status, 200) << answer.body.dump();
  // The answer has status 200 while "success" is false.
  EXPECT_EQ(answer.body["success"], false);
  EXPECT_EQ(answer.body["files"], (Json{"sub/page.html"}));
  EXPECT_EQ(answer.body.value("failed_files", Json()),
            (Json::array({Json{{"name", "index.html"},
                               {"reason", "the file's time stamp on the server did not change: it was not updated"}}})));
  EXPECT_NE(server->output().find(" TIMESTAMP UNCHANGED for index.html - file NOT updated on server!"),
            std::string::npos);
}

// Every entry below `root` whose name is `name`, at any depth.
std::vector<std::string> entries_named(const fs::path& root, const std::string& name) {
  // Walks the whole tree, folders included, comparing file names only.
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.path().filename() == name) found.push_back(entry.path().string());
  }
  return found;
}

// The commands a server read that begin with `verb` or mention `word`.
std::vector<std::string> commands_with(const std::vector<std::string>& commands, const std::string& verb,
                                       const std::string& word) {
  // A line is kept when it begins with `verb` or contains `word` anywhere.
  std::vector<std::string> found;
  for (const std::string& line : commands) {
    if (line.rfind(verb, 0) == 0 || line.find(word) != std::string::npos) found.push_back(line);
  }
  return found;
}

// Names are sorted so the comparison does not depend on upload order; an answer without
// "failed_files" gives an empty list.
std::vector<std::string> failed_names(const Json& answer) {
  std::vector<std::string> names;
  for (const Json& failed : answer.value("failed_files", Json::array())) names.push_back(failed.value("name", ""));
  std::sort(names.begin(), names.end());
  return names;
}

// File and folder names that hold CR or LF would end an FTP command early and send the
// rest as commands of their own (a DELE, an MKD): they are left out and named instead.
TEST_F(PublishFtpTest, NamesWithLineBreaksNeverReachACommand) {
  const fs::path folder = make_project("inject", "react", {{"index.html", "i"}, {"sub/ok.html", "o"}});
  write_bytes(folder / "x\r\nDELE victim.txt", "x");
  write_bytes(folder / "d\r\nMKD pwned" / "inner.html", "d");
  write_bytes(folder / "sub" / "y\nDELE victim.txt", "y");
  // This file would be removed if a DELE from one of the names above reached the server.
  write_bytes(ftp->root() / "inject" / "victim.txt", "keep me");
  save_settings("inject", ftp_settings(*ftp, "/inject"));

  const Answer answer = post("/api/project/inject/publish/prod", Json::object());

  ASSERT_EQ(answer.status, 200) << answer.body.dump();
  EXPECT_EQ(answer.body["success"], false);
  // The folder with a line break is reported once by its own name, and its inner.html is neither
  // sent nor listed. The other failed names keep their path relative to the upload folder.
  EXPECT_EQ(sorted_files(answer.body), (std::vector<std::string>{"index.html", "inject/sub/ok.html"}));
  EXPECT_EQ(failed_names(answer.body),
            (std::vector<std::string>{"d\r\nMKD pwned", "sub/y\nDELE victim.txt", "x\r\nDELE victim.txt"}));
  for (const Json& failed : answer.body.value("failed_files", Json::array())) {
    EXPECT_EQ(failed["reason"], "the name holds a line break or NUL, which no server command may carry");
  }
  EXPECT_EQ(read_bytes(ftp->root() / "inject" / "victim.txt"), "keep me");
  EXPECT_EQ(entries_named(ftp->root(), "pwned"), std::vector<std::string>{});
  EXPECT_EQ(commands_with(ftp->commands(), "DELE", "pwned"), std::vector<std::string>{});
  // The remote folder must hold exactly the two sent files and the untouched victim.txt.
  EXPECT_EQ(tree_of(ftp->root() / "inject"),
            (std::map<std::string, std::string>{{"index.html", "i"}, {"sub/ok.html", "o"}, {"victim.txt", "keep me"}}));
}

// The folder of the settings goes into CWD and MKD too: refused by the client itself.
TEST_F(PublishFtpTest, ARemotePathWithALineBreakIsNeverSent) {
  make_project("badpath", "react", {{"index.html", "i"}});
  write_bytes(ftp->root() / "victim2.txt", "keep me");
  // The remote path itself holds CR LF, so the refusal comes before any file is sent.
  save_settings("badpath", ftp_settings(*ftp, "/site\r\nDELE victim2.txt"));

  const Answer answer = post("/api/project/badpath/publish/prod", Json::object());

  // Here the whole publish fails with 500, unlike the names in files, which only appear as failed
  // entries.
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(answer.body, (Json{{"error", "Publish failed: not sent: the name holds a line break or NUL, which no "
                                         "server command may carry"}}));
  EXPECT_EQ(read_bytes(ftp->root() / "victim2.txt"), "keep me");
  // No DELE and no line naming victim2 reached the server.
  EXPECT_EQ(commands_with(ftp->commands(), "DELE", "victim2"), std::vector<std::string>{});
}

// A server that refuses every store: the publish goes on file after file, and the answer
// is a failure that names each file with the server's reason.
TEST_F(PublishFtpTest, RefusedStoresAreAFailureThatNamesEachFile) {
  testing::FtpServerOptions options;
  // refuse_all makes the test server answer every store with a 550.
  options.refuse_all = true;
  testing::FtpServer refusing(options);
  ASSERT_TRUE(refusing.start()) << refusing.log();
  make_project("refused", "react", {{"index.html", "i"}, {"a/one.html", "1"}, {"a/b/two.html", "2"}});
  save_settings("refused", ftp_settings(refusing, "/"));

  const Answer answer = post("/api/project/refused/publish/prod", Json::object());

  ASSERT_EQ(answer.status, 200) << answer.body.dump();
  // All 3 files are counted as failed; the same sentence fills "error" and "message", and
  // "files_uploaded" is 0.
  const std::string sentence = "3 of 3 files were not uploaded to PROD via FTP.";
  EXPECT_EQ(answer.body["success"], false);
  EXPECT_EQ(answer.body.value("error", Json()), sentence);
  EXPECT_EQ(answer.body["message"], sentence);
  EXPECT_EQ(answer.body["files_uploaded"], 0);
  EXPECT_EQ(failed_names(answer.body), (std::vector<std::string>{"a/b/two.html", "a/one.html", "index.html"}));
  // Each failure carries the server's own reply as its reason.
  for (const Json& failed : answer.body.value("failed_files", Json::array())) {
    EXPECT_EQ(failed["reason"], "550 Refused by the test server.") << failed.dump();
  }
  // The progress endpoint keeps the failed phase and the same sentence after the publish has
  // answered.
  const Answer progress = get("/api/project/refused/publish-progress");
  EXPECT_EQ(progress.body["phase"], "failed");
  EXPECT_EQ(progress.body["error"], sentence);
}

}  // namespace
}  // namespace orvex::publish_test
