// Publishing by SFTP against OpenSSH's sshd on loopback: login with the project's own
// generated key, files byte for byte, the host key recorded on first use, a changed host
// key refused, and the private key never shown.
#include <sys/stat.h>

#include <algorithm>

#include "publish_fixture.h"
#include "support/sshd_server.h"

namespace orvex::publish_test {
namespace {

class PublishSftpTest : public PublishServerTest {
 protected:
  static void SetUpTestSuite() {
    sshd = new testing::SshdServer();
    ASSERT_TRUE(sshd->start()) << sshd->log();
    start_workbench();
  }
  static void TearDownTestSuite() {
    stop_workbench();
    delete sshd;
  }

  static void configure(const std::string& name, const std::string& remote_path) {
    const Json settings{{"protocol", "sftp"}, {"host", "127.0.0.1"}, {"port", sshd->port()},
                        {"username", sshd->user()}, {"remote_path", remote_path}};
    ASSERT_EQ(post("/api/project/" + name + "/ftp-credentials/prod", settings).status, 200);
  }
  // The project's key, made by the POST when it has none; the GET then reads the same line.
  static std::string public_key(const std::string& name) {
    const Answer answer = post("/api/project/" + name + "/sftp-public-key/prod", Json::object());
    EXPECT_EQ(answer.status, 200) << answer.body.dump();
    EXPECT_EQ(answer.body["key_name"], name + "_prod_sftp");
    const Answer read = get("/api/project/" + name + "/sftp-public-key/prod");
    EXPECT_EQ(read.body, answer.body);
    return answer.body.value("public_key", "");
  }

  static testing::SshdServer* sshd;
};

testing::SshdServer* PublishSftpTest::sshd = nullptr;

// A GET only reads: asking for the key of a project that has none (or of a name that is
// no project) makes nothing.
TEST_F(PublishSftpTest, ReadingThePublicKeyNeverMakesOne) {
  make_project("keyless", "react", {{"a.html", "a"}});
  for (const std::string name : {"keyless", "na_trip", "tokens"}) {
    const Answer answer = get("/api/project/" + name + "/sftp-public-key/prod");
    EXPECT_EQ(answer.status, 404) << name;
    EXPECT_FALSE(fs::exists(server->data_root() / ".ssh" / (name + "_prod_sftp_id_rsa"))) << name;
    EXPECT_FALSE(fs::exists(server->data_root() / ".ssh" / (name + "_prod_sftp_id_rsa.pub"))) << name;
  }
  EXPECT_EQ(get("/api/project/keyless/sftp-public-key/prod").body,
            (Json{{"error", "No SFTP key has been made for this project yet"}}));
  EXPECT_EQ(post("/api/project/ghost/sftp-public-key/prod", Json::object()).status, 404);
  EXPECT_FALSE(fs::exists(server->data_root() / ".ssh" / "ghost_prod_sftp_id_rsa"));
}

TEST_F(PublishSftpTest, KeyPairIsMadeOnceWithPrivateModes) {
  make_project("keys", "react", {{"a.html", "a"}});
  const std::string first = public_key("keys");
  EXPECT_EQ(first.rfind("ssh-rsa ", 0), 0u);
  EXPECT_EQ(first.find('\n'), std::string::npos);
  EXPECT_EQ(public_key("keys"), first);

  const fs::path folder = server->data_root() / ".ssh";
  const std::string private_pem = read_bytes(folder / "keys_prod_sftp_id_rsa");
  EXPECT_EQ(private_pem.rfind("-----BEGIN RSA PRIVATE KEY-----", 0), 0u);
  EXPECT_EQ(read_bytes(folder / "keys_prod_sftp_id_rsa.pub"), first);
  struct stat folder_stat {}, private_stat {}, public_stat {};
  ASSERT_EQ(::stat(folder.c_str(), &folder_stat), 0);
  ASSERT_EQ(::stat((folder / "keys_prod_sftp_id_rsa").c_str(), &private_stat), 0);
  ASSERT_EQ(::stat((folder / "keys_prod_sftp_id_rsa.pub").c_str(), &public_stat), 0);
  EXPECT_EQ(folder_stat.st_mode & 0777, 0700);
  EXPECT_EQ(private_stat.st_mode & 0777, 0600);
  EXPECT_EQ(public_stat.st_mode & 0777, 0644);
  EXPECT_EQ(get("/api/project/keys/sftp-public-key/dev").status, 400);
  EXPECT_EQ(post("/api/project/keys/sftp-public-key/dev", Json::object()).status, 400);
}

// SFTP carries names with their length, yet a name no FTP command may carry is left out
// here too, and named in the answer.
TEST_F(PublishSftpTest, NamesWithLineBreaksAreLeftOutAndNamed) {
  const fs::path folder = make_project("crlf", "react", {{"index.html", "i"}});
  write_bytes(folder / "x\r\nDELE victim.txt", "x");
  write_bytes(folder / "d\nsub" / "inner.html", "d");
  sshd->authorize(public_key("crlf"));
  const fs::path remote = sshd->folder() / "crlf";
  configure("crlf", remote.string());

  const Answer answer = post("/api/project/crlf/publish/prod", Json::object());

  ASSERT_EQ(answer.status, 200) << answer.body.dump() << sshd->log();
  EXPECT_EQ(answer.body["success"], false);
  EXPECT_EQ(answer.body["files"], (Json{"index.html"}));
  std::vector<std::string> failed;
  for (const Json& entry : answer.body.value("failed_files", Json::array())) failed.push_back(entry["name"]);
  std::sort(failed.begin(), failed.end());
  EXPECT_EQ(failed, (std::vector<std::string>{"d\nsub", "x\r\nDELE victim.txt"}));
  EXPECT_EQ(tree_of(remote), (std::map<std::string, std::string>{{"index.html", "i"}}));
}

TEST_F(PublishSftpTest, PublishesWithTheProjectKeyAndTrustsTheHostOnFirstUse) {
  std::string binary;
  for (int i = 255; i >= 0; --i) binary += static_cast<char>(i);
  make_project("secure", "html",
               {{"index.html", "<p>secure</p>"}, {".env", "X"}, {"img/logo.bin", binary}, {"img/.htaccess", "h"}});
  sshd->authorize(public_key("secure"));
  const fs::path remote = sshd->folder() / "srv" / "site";
  configure("secure", remote.string());

  const Answer answer = post("/api/project/secure/publish/prod", Json::object());

  ASSERT_EQ(answer.status, 200) << answer.body.dump() << sshd->log();
  EXPECT_EQ(answer.body["message"], "Project published to PROD via SFTP!");
  auto files = answer.body["files"].get<std::vector<std::string>>();
  std::sort(files.begin(), files.end());
  const std::string base = remote.string().substr(1);
  std::vector<std::string> expected = {base + "/img/.htaccess", base + "/img/logo.bin", "index.html"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files, expected);
  EXPECT_EQ(tree_of(remote), (std::map<std::string, std::string>{
                                 {"index.html", "<p>secure</p>"}, {"img/logo.bin", binary}, {"img/.htaccess", "h"}}));
  const std::string console = server->output();
  EXPECT_NE(console.find(" SFTP connected successfully"), std::string::npos);
  EXPECT_NE(console.find(" Created directory: " + remote.string()), std::string::npos);
  EXPECT_NE(console.find(" Uploaded: index.html"), std::string::npos);
  EXPECT_NE(read_bytes(server->data_root() / ".ssh" / "orvex_sftp_known_hosts").find("127.0.0.1"), std::string::npos);

  // No part of the private key leaves its file.
  const std::string pem = read_bytes(server->data_root() / ".ssh" / "secure_prod_sftp_id_rsa");
  const std::string key_line = pem.substr(pem.find('\n') + 1, 60);
  EXPECT_EQ(console.find(key_line), std::string::npos);
  EXPECT_EQ(answer.body.dump().find(key_line), std::string::npos);
  EXPECT_EQ(file_containing(server->data(), key_line), "");
}

TEST_F(PublishSftpTest, ChangedHostKeyIsRefused) {
  testing::SshdServer own;  // its own server, so the suite's host key stays as recorded
  ASSERT_TRUE(own.start()) << own.log();
  make_project("moved", "react", {{"index.html", "m"}});
  own.authorize(public_key("moved"));
  const Json settings{{"protocol", "sftp"}, {"host", "127.0.0.1"}, {"port", own.port()},
                      {"username", own.user()}, {"remote_path", (own.folder() / "moved").string()}};
  ASSERT_EQ(post("/api/project/moved/ftp-credentials/prod", settings).status, 200);
  ASSERT_EQ(post("/api/project/moved/publish/prod", Json::object()).status, 200);

  own.stop();
  own.new_host_key();
  ASSERT_TRUE(own.start()) << own.log();
  const Answer answer = post("/api/project/moved/publish/prod", Json::object());

  EXPECT_EQ(answer.status, 500);
  const std::string error = answer.body.value("error", "");
  EXPECT_EQ(error.rfind("SFTP connection failed: the host key of 127.0.0.1 has changed", 0), 0u) << error;
}

TEST_F(PublishSftpTest, UnauthorisedKeyFailsTheConnection) {
  make_project("stranger", "react", {{"index.html", "s"}});
  public_key("stranger");  // made, never authorised
  configure("stranger", (sshd->folder() / "stranger").string());
  const Answer answer = post("/api/project/stranger/publish/prod", Json::object());
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(answer.body.value("error", "").rfind("SFTP connection failed: ", 0), 0u) << answer.body.dump();
  EXPECT_FALSE(fs::exists(sshd->folder() / "stranger"));
}

}  // namespace
}  // namespace orvex::publish_test
