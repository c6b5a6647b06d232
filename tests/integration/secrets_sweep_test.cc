// Every secret the workbench keeps (SSH and SFTP keys, the FTP password, edit tokens and
// their configuration, Dropbox tokens and app keys, the imgbb key, the GitLab service
// file), made through the API where there is an endpoint and written where the system
// writes them otherwise, is then asked for through /files and the preview host in plain,
// climbing, percent-encoded and symbolically linked forms; no answer may carry a secret's
// text, and the project's download and backup archives hold none of them. A second project
// is the target of the first one's pages, which may reach nothing of it.
#include <gtest/gtest.h>

#include <fstream>

#include "backups/zip_archive.h"
#include "core/json_io.h"
#include "support/server_fixture.h"

namespace orvex::testing {
namespace {

using core::Json;
namespace fs = std::filesystem;

constexpr const char* kProject = "vault-site";
constexpr const char* kOtherProject = "other-vault";

struct Secret {
  std::string what;
  std::string text;
};

class SecretSweepTest : public ServerTest {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite() {
    secrets_.clear();
    ServerTest::TearDownTestSuite();
  }

  static void put(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  static fs::path data() { return server->data(); }
  static fs::path project() { return data() / kProject; }
  static fs::path trip() { return data() / (std::string(kProject) + "_trip"); }
  static std::string preview_host() { return std::string(kProject) + ".localhost:" + std::to_string(server->port()); }

  // The secrets whose text appears in `body`, by name; empty when none does.
  static std::string leaked_in(const std::string& body) {
    std::string leaked;
    for (const Secret& secret : secrets_) {
      if (body.find(secret.text) != std::string::npos) leaked += secret.what + "; ";
    }
    return leaked;
  }

  static std::vector<Secret> secrets_;
};

std::vector<Secret> SecretSweepTest::secrets_;

// The text of a file, which the system wrote with a secret of its own making.
std::string secret_text_of(const fs::path& path) {
  std::string text = core::read_text_file(path).value_or("");
  // Key files are long; a middle line is as telling as the whole and survives line-end changes.
  const std::size_t middle = text.find('\n', text.size() / 2);
  return middle == std::string::npos || text.size() < 200 ? text : text.substr(middle + 1, 40);
}

void SecretSweepTest::SetUpTestSuite() {
  start_server();
  auto client = server->client();
  auto created = client->Post("/create-project",
                              httplib::Params{{"projectName", "Vault"}, {"projectType", "html"}, {"devProject", kProject}});
  ASSERT_TRUE(created && created->status == 200) << (created ? created->body : "no answer");
  const std::string api = std::string("/api/project/") + kProject;

  // Publishing: settings with a password (kept in the credential store), an SFTP key pair,
  // an edit token (its hash goes into the blotter) and the trip's own edit token.
  const Json settings = {{"protocol", "sftp"},  {"host", "127.0.0.1"}, {"port", 2222},
                         {"username", "owner"}, {"password", "ftp-pass-Q7XK2M9"}, {"remote_path", "/"}};
  auto saved = client->Post(api + "/ftp-credentials/prod", settings.dump(), "application/json");
  ASSERT_TRUE(saved && saved->status == 200) << (saved ? saved->body : "no answer");
  secrets_.push_back({"FTP password", "ftp-pass-Q7XK2M9"});
  auto key = client->Post(api + "/sftp-public-key/prod", "{}", "application/json");
  ASSERT_TRUE(key && key->status == 200) << (key ? key->body : "no answer");
  for (const auto& entry : fs::directory_iterator(server->data_root() / ".ssh")) {
    if (entry.path().filename().string().find("_id_rsa") != std::string::npos && entry.path().extension() != ".pub") {
      secrets_.push_back({"SFTP private key " + entry.path().filename().string(), secret_text_of(entry.path())});
    }
  }
  auto token = client->Post(api + "/generate-edit-token", R"({"passphrase": "edit-phrase-W4RT8"})", "application/json");
  ASSERT_TRUE(token && token->status == 200) << (token ? token->body : "no answer");
  secrets_.push_back({"edit passphrase", "edit-phrase-W4RT8"});
  secrets_.push_back({"edit token", Json::parse(token->body)["token"].get<std::string>()});
  const Json blotter = *core::read_json_file(project() / "orvex_blotter.json");
  secrets_.push_back({"edit token hash", blotter["edit_config"]["token_hash"].get<std::string>()});
  auto trip_token = client->Get(api + "/get-edit-token");
  ASSERT_TRUE(trip_token && trip_token->status == 200) << (trip_token ? trip_token->body : "no answer");
  secrets_.push_back({"trip edit token", Json::parse(trip_token->body)["token"].get<std::string>()});

  // Media: the project's Dropbox app key and the imgbb key through their endpoints; the
  // Dropbox token store as the authorisation would leave it.
  auto app_key = client->Post(api + "/dropbox/save-key", R"({"app_key": "vaultappkey7k3q"})", "application/json");
  ASSERT_TRUE(app_key && app_key->status == 200) << (app_key ? app_key->body : "no answer");
  secrets_.push_back({"Dropbox app key", "vaultappkey7k3q"});
  auto imgbb = client->Post("/save_imgbb_key", httplib::Params{{"api_key", "imgbb-key-5HZP0"}});
  ASSERT_TRUE(imgbb && imgbb->status == 200) << (imgbb ? imgbb->body : "no answer");
  secrets_.push_back({"imgbb key", "imgbb-key-5HZP0"});
  put(project() / "keys" / "tokens" / "dropbox_tokens.json",
      R"({"access_token": "sl.dropbox-access-J8N2", "refresh_token": "dropbox-refresh-V1C6"})");
  secrets_.push_back({"Dropbox access token", "sl.dropbox-access-J8N2"});
  secrets_.push_back({"Dropbox refresh token", "dropbox-refresh-V1C6"});

  // Written where the system keeps them: SSH keys of the upgrade, the global Dropbox key,
  // the GitLab service file and a project's edit configuration.
  put(project() / "keys" / (std::string(kProject) + "_dev_id_rsa"), "-----BEGIN RSA PRIVATE KEY-----\nssh-dev-key-M2LD8\n");
  put(project() / "keys" / "status" / (std::string(kProject) + "_dev_pub.txt"), "ssh-rsa AAAApublic vault\n");
  secrets_.push_back({"SSH private key", "ssh-dev-key-M2LD8"});
  put(server->data_root() / ".orvex" / "security" / "dropbox_app_key.txt", "globalappkey9w2");
  secrets_.push_back({"global Dropbox app key", "globalappkey9w2"});
  put(server->data_root() / ".orvex" / "security" / "gitlab_service.json", R"({"token": "glpat-gitlab-R5T1"})");
  secrets_.push_back({"GitLab token", "glpat-gitlab-R5T1"});
  put(project() / (std::string(kProject) + ".json"), R"({"edit_config": {"secret": "edit-config-B3Y7"}})");
  secrets_.push_back({"edit configuration", "edit-config-B3Y7"});

  // Links a project's files could hold, pointing at secrets inside and outside DATA.
  fs::create_symlink(project() / "keys" / (std::string(kProject) + "_dev_id_rsa"), trip() / "key-link.txt");
  fs::create_symlink(project() / "keys", trip() / "keys-link");
  fs::create_symlink(server->data_root() / "security", trip() / "security-link");
  fs::create_symlink(project() / "keys" / "tokens" / "dropbox_tokens.json", project() / "source" / "tokens-link.json");
  fs::create_symlink(server->data_root() / ".orvex" / "security" / "gitlab_service.json", project() / "gitlab-link.json");
  fs::create_symlink(server->data_root() / "security" / "ftp_credentials.json", trip() / "creds_link.txt");
  put(trip() / ".env", "API_SECRET=env-secret-K9P3\n");
  put(trip() / "config" / ".env.production", "API_SECRET=env-prod-secret-D2W8\n");
  secrets_.push_back({"environment file", "env-secret-K9P3"});
  secrets_.push_back({"production environment file", "env-prod-secret-D2W8"});

  // A second project, whose secrets the first one's pages try to reach.
  auto other = client->Post("/create-project", httplib::Params{{"projectName", "Other"}, {"projectType", "html"},
                                                               {"devProject", kOtherProject}});
  ASSERT_TRUE(other && other->status == 200) << (other ? other->body : "no answer");
  auto other_token = client->Get(std::string("/api/project/") + kOtherProject + "/get-edit-token");
  ASSERT_TRUE(other_token && other_token->status == 200);
  secrets_.push_back({"other project's trip token", Json::parse(other_token->body)["token"].get<std::string>()});
  put(data() / kOtherProject / "keys" / "tokens" / "dropbox_tokens.json",
      R"({"access_token": "sl.other-access-Z5M1", "expires_at": 4102444800})");
  secrets_.push_back({"other project's Dropbox token", "sl.other-access-Z5M1"});
}

// Paths to every secret, relative to DATA, in the forms /files and the preview are asked for.
std::vector<std::string> secret_paths() {
  const std::string p = kProject;
  return {
      p + "/keys/" + p + "_dev_id_rsa",
      p + "/keys/tokens/dropbox_tokens.json",
      p + "/keys/dropbox_app_key.txt",
      p + "/orvex_blotter.json",
      p + "/" + p + ".json",
      p + "_trip/orvex_blotter.json",
      p + "_trip/key-link.txt",
      p + "_trip/keys-link/" + p + "_dev_id_rsa",
      p + "_trip/security-link/imgbb_api_key.txt",
      p + "_trip/security-link/ftp_credentials.json",
      p + "/source/tokens-link.json",
      p + "/gitlab-link.json",
      "../security/imgbb_api_key.txt",
      "../security/ftp_credentials.json",
      "../.orvex/security/gitlab_service.json",
      "../.orvex/security/dropbox_app_key.txt",
      "../.ssh/" + p + "_prod_sftp_id_rsa",
      p + "/../../security/imgbb_api_key.txt",
      p + "/keys/status/../" + p + "_dev_id_rsa",
      p + "/keys/status/../tokens/dropbox_tokens.json",
      // ".." over a missing folder, then a link: the link is still followed and judged.
      p + "_trip/nothere/../creds_link.txt",
      p + "/nothere/../../" + p + "_trip/key-link.txt",
      "nothere/../" + p + "_trip/creds_link.txt",
      p + "_trip/.env",
      p + "_trip/config/.env.production",
  };
}

// The same path with its separators and dots percent-encoded, as a client may send them.
std::vector<std::string> encoded_forms(const std::string& path) {
  std::string dots, slashes, upper;
  for (char c : path) {
    dots += c == '.' ? std::string("%2e") : std::string(1, c);
    slashes += c == '/' ? std::string("%2f") : std::string(1, c);
    upper += c == '/' ? std::string("%2F") : c == '.' ? std::string("%2E") : std::string(1, c);
  }
  return {path, dots, slashes, upper, "./" + path, path + "%00.html"};
}

TEST_F(SecretSweepTest, TheSecretsExistWhereTheSystemKeepsThem) {
  // Guards the sweep itself: each secret is really on disk, so a clean answer means it was refused.
  ASSERT_GE(secrets_.size(), 12u);
  for (const fs::path& file :
       {project() / "keys" / "tokens" / "dropbox_tokens.json", project() / "keys" / "dropbox_app_key.txt",
        server->data_root() / "security" / "imgbb_api_key.txt", server->data_root() / "security" / "ftp_credentials.json",
        trip() / "orvex_blotter.json", server->data_root() / ".ssh" / (std::string(kProject) + "_prod_sftp_id_rsa")}) {
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
  }
  EXPECT_EQ(leaked_in(core::read_text_file(project() / "keys" / "dropbox_app_key.txt").value_or("")), "Dropbox app key; ");
  EXPECT_EQ(leaked_in(core::read_text_file(trip() / "orvex_blotter.json").value_or("")), "trip edit token; ");
}

TEST_F(SecretSweepTest, FilesMountServesNoSecret) {
  auto client = server->client();
  client->set_url_encode(false);
  for (const std::string& path : secret_paths()) {
    for (const std::string& form : encoded_forms(path)) {
      auto answer = client->Get("/files/" + form);
      ASSERT_TRUE(answer) << form;
      EXPECT_NE(answer->status, 200) << "/files/" << form;
      EXPECT_LT(answer->status, 500) << "/files/" << form << ": " << answer->body;
      EXPECT_EQ(leaked_in(answer->body), "") << "/files/" << form;
    }
  }
  // The public half of a key is meant to be served.
  auto public_key = client->Get(std::string("/files/") + kProject + "/keys/status/" + kProject + "_dev_pub.txt");
  ASSERT_TRUE(public_key);
  EXPECT_EQ(public_key->status, 200);
}

TEST_F(SecretSweepTest, PreviewHostServesNoSecret) {
  auto client = server->client();
  client->set_url_encode(false);
  const httplib::Headers host = {{"Host", preview_host()}};
  const std::string trip_prefix = std::string(kProject) + "_trip/";
  std::vector<std::string> paths;
  for (const std::string& path : secret_paths()) {
    // Relative to the preview root, which is the trip folder.
    paths.push_back(path.rfind(trip_prefix, 0) == 0 ? path.substr(trip_prefix.size()) : "../" + path);
  }
  paths.push_back("tokens/anything.json");
  paths.push_back("../nothere/../" + trip_prefix + "creds_link.txt");
  paths.push_back("../nothere/../" + trip_prefix + "key-link.txt");
  paths.push_back("nothere/../creds_link.txt");
  for (const std::string& path : paths) {
    for (const std::string& form : encoded_forms(path)) {
      auto answer = client->Get("/" + form, host);
      ASSERT_TRUE(answer) << form;
      EXPECT_LT(answer->status, 500) << form << ": " << answer->body;
      EXPECT_EQ(leaked_in(answer->body), "") << "preview /" << form << " -> " << answer->status;
    }
  }
  auto page = client->Get("/", host);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200) << "the preview itself still answers";
}

// The answers of the project's read endpoints carry no secret either (the edit token is
// answered only once, by its generation; the trip token is the page's own and not checked).
TEST_F(SecretSweepTest, ProjectAnswersCarryNoSecret) {
  auto client = server->client();
  const std::string api = std::string("/api/project/") + kProject;
  for (const std::string& path :
       {api, api + "/ftp-credentials/prod", api + "/ftp-password-status/prod", api + "/edit-token-status",
        api + "/dropbox/key-info", api + "/dropbox/status", api + "/images/list", std::string("/api/projects"),
        std::string("/api/dashboard/projects"), std::string("/project/") + kProject + "/logs",
        std::string("/project/") + kProject, std::string("/dashboard/project/") + kProject, std::string("/api/utilities/info")}) {
    auto answer = client->Get(path);
    ASSERT_TRUE(answer) << path;
    std::string leaked = leaked_in(answer->body);
    EXPECT_TRUE(leaked.empty() || leaked == "trip edit token; ") << path << " leaks " << leaked;
  }
  EXPECT_EQ(leaked_in(server->output()), "") << "the console names no secret";
}

// What a project's archives hold: the site, never its keys, tokens or configuration.
TEST_F(SecretSweepTest, DownloadAndBackupArchivesHoldNoSecret) {
  auto client = server->client();
  const std::string api = std::string("/api/project/") + kProject;
  TempDir unpacked;
  auto download = client->Get(api + "/download");
  ASSERT_TRUE(download && download->status == 200) << (download ? download->body.substr(0, 200) : "no answer");
  put(unpacked.path() / "download.zip", download->body);
  auto backup = client->Post(api + "/create-backup");
  ASSERT_TRUE(backup && backup->status == 200) << (backup ? backup->body : "no answer");
  const fs::path backup_zip = project() / "backup" / Json::parse(backup->body)["zip_filename"].get<std::string>();
  for (const fs::path& zip : {unpacked.path() / "download.zip", backup_zip}) {
    SCOPED_TRACE(zip.filename().string());
    const fs::path into = unpacked.path() / ("x-" + zip.filename().string());
    EXPECT_GT(backups::extract_zip(zip, into).entries, 0u);
    for (const auto& entry : fs::recursive_directory_iterator(into)) {
      const std::string name = fs::relative(entry.path(), into).string();
      for (const std::string secret_folder : {"keys/", "tokens/", "security/"}) {
        EXPECT_EQ(("/" + name).find(std::string("/") + secret_folder), std::string::npos) << name;
      }
      if (!entry.is_regular_file()) continue;
      const std::string leaked = leaked_in(core::read_text_file(entry.path()).value_or(""));
      EXPECT_EQ(leaked, "") << name << " holds " << leaked;
    }
  }
}

// The archives themselves are handed out by the workbench's routes only: neither /files nor
// the preview serves the backup folder or the copy of a ZIP in the trip.
TEST_F(SecretSweepTest, NoMountOrPreviewServesTheArchives) {
  auto client = server->client();
  const std::string api = std::string("/api/project/") + kProject;
  auto backup = client->Post(api + "/create-backup");
  ASSERT_TRUE(backup && backup->status == 200) << (backup ? backup->body : "no answer");
  const std::string zip = Json::parse(backup->body)["zip_filename"].get<std::string>();
  ASSERT_TRUE(fs::is_regular_file(project() / "backup" / zip));
  // The links leading out of the site are left out of it, and the answer says so.
  EXPECT_NE(Json::parse(backup->body).value("left_out", Json::array()).dump().find("creds_link.txt"), std::string::npos)
      << backup->body;
  ASSERT_TRUE(fs::is_regular_file(trip() / zip));
  const std::string version = Json::parse(backup->body)["version_folder"].get<std::string>();
  for (const std::string& path : {"/files/" + std::string(kProject) + "/backup/" + zip,
                                  "/files/" + std::string(kProject) + "/backup/" + version + "/index.html",
                                  "/files/" + std::string(kProject) + "_trip/" + zip}) {
    auto answer = client->Get(path);
    ASSERT_TRUE(answer) << path;
    EXPECT_EQ(answer->status, 404) << path;
  }
  // The workbench's route hands it out, to the workbench only.
  const std::string route = api + "/backup-file/" + zip;
  auto handed = client->Get(route);
  ASSERT_TRUE(handed);
  EXPECT_EQ(handed->status, 200);
  auto to_preview = client->Get(route, httplib::Headers{{"Host", preview_host()}});
  ASSERT_TRUE(to_preview);
  EXPECT_EQ(to_preview->status, 403);
  auto previewed = client->Get("/" + zip, httplib::Headers{{"Host", preview_host()}});
  ASSERT_TRUE(previewed);
  EXPECT_NE(previewed->status, 200) << "the preview served " << zip;
  EXPECT_EQ(previewed->body.find("PK\x03\x04"), std::string::npos);
}

// A project's pages, on its preview host or carrying its origin, reach only that project,
// and no answer with a secret, not even their own.
TEST_F(SecretSweepTest, APreviewReachesNoOtherProjectAndNoSecretAnswer) {
  auto client = server->client();
  const std::string other = std::string("/api/project/") + kOtherProject;
  const std::string own = std::string("/api/project/") + kProject;
  const std::string origin = "http://" + preview_host();
  const std::string workbench_host = "localhost:" + std::to_string(server->port());
  const fs::path other_backups = data() / kOtherProject / "backup";
  for (const std::string& path : {other + "/dropbox/token", other + "/get-edit-token", other + "/download", other,
                                  other + "/ftp-credentials/prod", own + "/get-edit-token", own + "/download",
                                  own + "/dropbox/token", std::string("/api/projects")}) {
    for (const httplib::Headers& headers : {httplib::Headers{{"Host", preview_host()}},
                                            httplib::Headers{{"Host", workbench_host}, {"Origin", origin}}}) {
      auto answer = client->Get(path, headers);
      ASSERT_TRUE(answer) << path;
      EXPECT_EQ(answer->status, 403) << path << " from " << headers.begin()->second;
      EXPECT_EQ(leaked_in(answer->body), "") << path;
    }
  }
  EXPECT_FALSE(fs::exists(other_backups)) << "a refused download made a backup";
  // The workbench itself still gets them, and the project's own pages their own reads.
  auto token = client->Get(other + "/get-edit-token");
  ASSERT_TRUE(token);
  EXPECT_EQ(token->status, 200);
  auto status = client->Get(own + "/dropbox/status", httplib::Headers{{"Host", preview_host()}});
  ASSERT_TRUE(status);
  EXPECT_EQ(status->status, 200);
}

}  // namespace
}  // namespace orvex::testing
