// The tester programme against the real binary: the opt-in and its flag, the "created"
// snapshot that only begins after a restart, and the data bundle uploaded to a real FTP
// server on loopback, opened to check that no secret went into it.
#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <set>

#include "core/json_io.h"
#include "support/ftp_server.h"
#include "support/server_fixture.h"

namespace orvex {
namespace {

using core::Json;
using testing::ServerProcess;
namespace fs = std::filesystem;

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

Json post_json(ServerProcess& server, const std::string& path, const Json& body) {
  auto answer = server.client()->Post(path, body.dump(), "application/json");
  EXPECT_TRUE(answer);
  if (!answer) return Json();
  Json parsed = Json::parse(answer->body);
  parsed["_status"] = answer->status;
  return parsed;
}

std::vector<fs::path> snapshots_of(const fs::path& folder, const std::string& label) {
  std::vector<fs::path> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.path().filename().string().rfind(label + "_", 0) == 0) found.push_back(entry.path());
  }
  return found;
}

::testing::AssertionResult create_project(ServerProcess& server, const std::string& id) {
  auto answer = server.client()->Post("/create-project",
                                      httplib::Params{{"projectName", id}, {"projectType", "html"}, {"devProject", id}});
  if (!answer) return ::testing::AssertionFailure() << "no answer: " << httplib::to_string(answer.error());
  if (answer->status != 200) return ::testing::AssertionFailure() << answer->status << " " << answer->body;
  return ::testing::AssertionSuccess();
}

// name -> content of every file of the ZIP.
std::map<std::string, std::string> read_zip(const fs::path& path) {
  std::map<std::string, std::string> files;
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) return files;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t stat;
    zip_stat_index(archive, i, 0, &stat);
    std::string content(stat.size, '\0');
    zip_file_t* file = zip_fopen_index(archive, i, 0);
    zip_fread(file, content.data(), stat.size);
    zip_fclose(file);
    files[stat.name] = content;
  }
  zip_close(archive);
  return files;
}

TEST(TesterTest, OptInStoresTheFlagAndProjectSnapshotsBeginAfterARestart) {
  ServerProcess server;
  write_file(server.data_root() / ".micro-dot", R"({"current_project": "old", "theme": "dark"})");
  ASSERT_TRUE(server.start()) << server.output();
  EXPECT_NE(server.output().find("🧪 Beta tester module loaded"), std::string::npos);

  const Json answer = post_json(server, "/api/tester/opt-in",
                                Json{{"optIn", true}, {"timestamp", "2026-12-16T21:00:00Z"},
                                     {"browserDiagnostics", {{"vendor", "Acme Browsers"}, {"cores", 8}}}});
  EXPECT_EQ(answer, (Json{{"success", true}, {"tester_mode", true}, {"message", "Tester preference saved"},
                          {"_status", 200}}));
  const Json state = *core::read_json_file(server.data_root() / ".micro-dot");
  EXPECT_EQ(state["theme"], "dark");
  EXPECT_EQ(state["current_project"], "old");
  EXPECT_EQ(state["tester_mode"], true);
  EXPECT_EQ(state["tester_opt_in_timestamp"], "2026-12-16T21:00:00Z");
  const Json diagnostics = *core::read_json_file(server.data_root() / "tester_diagnostics.json");
  EXPECT_EQ(diagnostics["browser"]["vendor"], "Acme Browsers");
  EXPECT_FALSE(diagnostics["system"]["os"].get<std::string>().empty());
  EXPECT_EQ(snapshots_of(server.data_root() / "change_tracking" / "system", "tester-start").size(), 1u);
  EXPECT_TRUE(server.wait_for_output("   Will collect: logs, diagnostics, time machine data", 2000));
  EXPECT_TRUE(server.wait_for_output("   Browser: Acme Browsers", 2000));

  ASSERT_TRUE(create_project(server, "before-restart")) << server.output();
  EXPECT_TRUE(snapshots_of(server.data() / "before-restart" / "change_tracking", "created").empty());

  server.stop();
  // The fixture reads its start-up line from this log; the old one would end the wait at once.
  fs::remove(server.home() / "server-output.log");
  ASSERT_TRUE(server.start()) << server.output();
  ASSERT_TRUE(create_project(server, "after-restart")) << server.output();
  const auto created = snapshots_of(server.data() / "after-restart" / "change_tracking", "created");
  ASSERT_EQ(created.size(), 1u) << server.output();
  const Json snapshot = *core::read_json_file(created[0]);
  EXPECT_EQ(snapshot["session"], "created");
  EXPECT_FALSE(snapshot["files"].empty());
  for (const auto& [key, entry] : snapshot["files"].items()) {
    EXPECT_EQ(key.rfind("source/", 0), 0u) << key;
    EXPECT_EQ(key.find("orvex_blotter.json"), std::string::npos);
  }
}

TEST(TesterTest, DecliningWritesTheFlagAndNothingElse) {
  ServerProcess server;
  ASSERT_TRUE(server.start()) << server.output();
  const Json answer = post_json(server, "/api/tester/opt-in", Json{{"optIn", false}, {"timestamp", "t"}});
  EXPECT_EQ(answer["tester_mode"], false);
  EXPECT_EQ((*core::read_json_file(server.data_root() / ".micro-dot"))["tester_mode"], false);
  EXPECT_FALSE(fs::exists(server.data_root() / "tester_diagnostics.json"));
  EXPECT_TRUE(snapshots_of(server.data_root() / "change_tracking" / "system", "tester-start").empty());
  EXPECT_TRUE(server.wait_for_output("Beta tester mode declined", 2000));
}

class TesterBundleTest : public ::testing::Test {
 protected:
  // A data root with secrets in every place one could hide, and a leftover bundle folder.
  static void seed(ServerProcess& server) {
    const fs::path root = server.data_root();
    write_file(root / "security" / "imgbb_key.txt", "IMGBB-SECRET-KEY");
    write_file(root / ".orvex" / "security" / "gitlab_service.json", R"({"token": "GITLAB-SECRET-TOKEN"})");
    write_file(root / "docs" / "notes.md", "# notes kept by the system");
    write_file(root / "data" / "beta-welcome" / "source" / "index.html", "<h1>welcome</h1>");
    write_file(root / "data" / "beta-welcome" / "keys" / "id_rsa.txt", "-----BEGIN PRIVATE KEY----- BETA");
    write_file(root / "data" / "beta-welcome" / "tokens" / "edit.json", R"({"t": "EDIT-SECRET-TOKEN"})");
    write_file(root / "tester_bundle" / "leftover.txt", "from an earlier bundle");
  }
};

TEST_F(TesterBundleTest, UploadsAZipThatHoldsNoSecret) {
  testing::FtpServer ftp;
  ASSERT_TRUE(ftp.start()) << ftp.log();
  ServerProcess server;
  server.set_env("ORVEX_TESTER_FTP_HOST", "127.0.0.1:" + std::to_string(ftp.port()));
  server.set_env("ORVEX_TESTER_FTP_USER", ftp.user());
  server.set_env("ORVEX_TESTER_FTP_PASSWORD", ftp.password());
  seed(server);
  ASSERT_TRUE(server.start()) << server.output();

  const Json answer = post_json(server, "/api/tester/bundle-and-upload", Json::object());
  ASSERT_EQ(answer["_status"], 200) << answer.dump() << server.output();
  EXPECT_EQ(answer["message"], "Testing data bundled successfully");
  const std::string zip_name = answer["zip_file"];
  ASSERT_TRUE(fs::exists(server.data_root() / zip_name));
  ASSERT_TRUE(fs::exists(ftp.root() / zip_name)) << ftp.log() << server.output();
  EXPECT_EQ(fs::file_size(ftp.root() / zip_name), fs::file_size(server.data_root() / zip_name));
  EXPECT_FALSE(fs::exists(server.data_root() / "tester_bundle"));
  EXPECT_TRUE(server.wait_for_output("    Uploaded to 127.0.0.1:" + std::to_string(ftp.port()) + ": " + zip_name, 2000));

  const std::map<std::string, std::string> files = read_zip(ftp.root() / zip_name);
  ASSERT_TRUE(files.count("manifest.json"));
  EXPECT_TRUE(files.count("beta_welcome_project/source/index.html"));
  EXPECT_FALSE(files.count("leftover.txt"));
  bool has_final = false;
  for (const auto& [name, content] : files) {
    SCOPED_TRACE(name);
    has_final = has_final || name.rfind("system_snapshots/final_", 0) == 0;
    EXPECT_EQ(name.find("keys/"), std::string::npos);
    EXPECT_EQ(name.find("tokens/"), std::string::npos);
    for (const std::string& secret : {std::string("IMGBB-SECRET-KEY"), std::string("GITLAB-SECRET-TOKEN"),
                                      std::string("PRIVATE KEY"), std::string("EDIT-SECRET-TOKEN"), ftp.password()}) {
      EXPECT_EQ(content.find(secret), std::string::npos) << secret;
    }
  }
  ASSERT_TRUE(has_final);
  // The final system snapshot took the system's own text files but nothing of data/.
  for (const auto& [name, content] : files) {
    if (name.rfind("system_snapshots/final_", 0) != 0) continue;
    const Json snapshot = Json::parse(content);
    EXPECT_TRUE(snapshot["files"].contains("docs/notes.md"));
    for (const auto& [key, entry] : snapshot["files"].items()) EXPECT_NE(key.rfind("data/", 0), 0u) << key;
  }
  // Every file and folder of the bundle except the manifest itself.
  std::set<std::string> entries;
  for (const auto& [name, content] : files) {
    if (name == "manifest.json") continue;
    for (fs::path part = name; !part.empty(); part = part.parent_path()) entries.insert(part.generic_string());
  }
  EXPECT_EQ(answer["files_count"], entries.size());
}

TEST_F(TesterBundleTest, WithoutUploadSettingsTheZipStaysAndTheRequestSucceeds) {
  ServerProcess server;
  ASSERT_TRUE(server.start()) << server.output();
  const Json answer = post_json(server, "/api/tester/bundle-and-upload", Json::object());
  ASSERT_EQ(answer["_status"], 200) << answer.dump();
  EXPECT_EQ(answer["success"], true);
  EXPECT_TRUE(fs::exists(server.data_root() / answer["zip_file"].get<std::string>()));
  EXPECT_TRUE(server.wait_for_output("     FTP upload failed: ", 2000));
  EXPECT_TRUE(server.wait_for_output("    Local backup saved at: " + server.data_root().string() + "/", 2000));
}

}  // namespace
}  // namespace orvex
