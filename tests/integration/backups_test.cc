// Backups, restores, exports, the ZIP download, the keyless GitLab backup (against a local
// fake of GitLab) and the maintenance utilities, over HTTP against the real binary.
#include <gtest/gtest.h>

#include <map>

#include "core/json_io.h"
#include "core/run_command.h"
#include "support/fake_gitlab.h"
#include "support/server_fixture.h"

namespace orvex {
namespace {

using core::Json;
namespace fs = std::filesystem;

// A response as the tests read it: status 0 and a null body when there was no answer; body stays
// null when the text is not JSON, while raw always holds the text.
struct Answer {
  int status = 0;
  Json body;
  std::string raw;
  std::string content_type, disposition;
};

// Helpers over HTTP and the data folder shared by the tests below; the server is the fixture's
// shared one.
class BackupsHttpTest : public testing::ServerTest {
 protected:
  static fs::path data() { return server->data(); }
  static void put(const fs::path& file, const std::string& text) { core::write_text_file(file, text); }
  // "<missing>" for an unreadable or absent file, so a comparison fails instead of throwing.
  static std::string slurp(const fs::path& file) { return core::read_text_file(file).value_or("<missing>"); }

  // An html project with a blotter and a built trip; other types get a source folder.
  static void make_project(const std::string& name, const std::string& type = "html") {
    // The blotter marks the project's type; for html the trip below is what backups archive.
    core::write_json_file(data() / name / "orvex_blotter.json",
                          Json{{"dev_project", name}, {"project_type", type}, {"blotter_version", "2.0"}});
    put(data() / name / "source" / "index.html", "<p>source</p>");
    // The empty head element is where the restored page is later checked for an inserted comment.
    put(data() / (name + "_trip") / "index.html", "<head></head><p>" + name + "</p>");
    put(data() / (name + "_trip") / "assets" / "app.js", "console.log(1);");
  }
  static Json blotter(const std::string& name) {
    return core::read_json_file(data() / name / "orvex_blotter.json").value_or(Json());
  }
  // Relative path to contents for regular files only; folders are skipped.
  static std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (entry.is_regular_file()) files[entry.path().lexically_relative(root).string()] = slurp(entry.path());
    }
    return files;
  }

  // Any method other than "GET" is sent as a POST with `form`.
  Answer call(const std::string& method, const std::string& path, const httplib::Params& form = {}) {
    auto client = server->client();
    httplib::Result result = method == "GET" ? client->Get(path) : client->Post(path, form);
    EXPECT_TRUE(result) << method << " " << path;
    if (!result) return {};
    // Status, raw body and the two headers are kept whether or not the body parses.
    Answer answer{result->status, Json(), result->body, result->get_header_value("Content-Type"),
                  result->get_header_value("Content-Disposition")};
    if (auto parsed = core::parse_json(result->body)) answer.body = *parsed;
    return answer;
  }
  // Searches the project's log entries for an exact message; expected messages start with a space.
  bool logged(const std::string& name, const std::string& message) {
    const Answer answer = call("GET", "/project/" + name + "/logs");
    for (const Json& entry : answer.body["logs"]) {
      if (entry["message"] == message) return true;
    }
    return false;
  }
  // Writes the GitLab service settings where the server looks for them, below the data root rather
  // than the data folder.
  static void configure_gitlab(const Json& service) {
    core::write_json_file(server->data_root() / ".orvex" / "security" / "gitlab_service.json", service);
  }
};

TEST_F(BackupsHttpTest, BackupDownloadAndRestoreRoundTrip) {
  make_project("round");
  const auto original = tree(data() / "round_trip");
  // A plain backup of an html project holding two files.
  const Answer created = call("POST", "/api/project/round/create-backup");
  ASSERT_EQ(created.status, 200) << created.raw;
  const std::string version = created.body["version_folder"];
  // files_included 2 counts index.html and assets/app.js; the ZIP is named from the project and
  // version.
  EXPECT_EQ(created.body, (Json{{"success", true}, {"version_folder", version}, {"files_included", 2},
                                {"zip_filename", "round-" + version + ".zip"}}));

  const Answer listed = call("GET", "/api/project/round/backups");
  ASSERT_EQ(listed.body["backups"].size(), 1u);
  EXPECT_EQ(listed.body["backups"][0]["version"], version);
  EXPECT_EQ(call("GET", "/api/project/round/backup-history").body["total_backups"], 1);
  // The page downloads it through its own route; no mount serves the backup folder.
  const Answer zip = call("GET", "/api/project/round/backup-file/round-" + version + ".zip");
  EXPECT_EQ(zip.status, 200);
  EXPECT_EQ(zip.content_type, "application/zip");
  EXPECT_EQ(zip.raw.substr(0, 4), "PK\x03\x04");
  // The static files mount must not serve the backup folder.
  EXPECT_EQ(call("GET", "/files/round/backup/round-" + version + ".zip").status, 404);
  // Refused: another project's archive name, a name not of the archive form, and the bare version
  // folder.
  for (const std::string& name : {"other-" + version + ".zip", std::string("round-x.txt"), version}) {
    EXPECT_EQ(call("GET", "/api/project/round/backup-file/" + name).status, 404) << name;
  }

  const Answer download = call("GET", "/api/project/round/download");
  ASSERT_EQ(download.status, 200) << download.raw;
  EXPECT_EQ(download.content_type, "application/zip");
  testing::TempDir temp;
  // The download is written to disk so unzip can test it.
  put(temp.path() / "download.zip", download.raw);
  const auto check = core::run_command({"unzip", "-t", (temp.path() / "download.zip").string()});
  EXPECT_TRUE(check.success) << check.output;
  // The listing of unzip -t must name the nested file.
  EXPECT_NE(check.output.find("assets/app.js"), std::string::npos) << check.output;

  // A changed file and a new one; the restore must undo the first and drop the second.
  put(data() / "round_trip" / "index.html", "<p>changed</p>");
  put(data() / "round_trip" / "extra.txt", "new");
  const Answer restored = call("POST", "/api/project/round/restore/" + version);
  ASSERT_EQ(restored.status, 200);
  ASSERT_TRUE(restored.body["success"].get<bool>()) << restored.raw;
  // The automatic backup is also kept as an unpacked folder, so the added file can be read from
  // it.
  const std::string automatic = restored.body["auto_backup_created"];
  EXPECT_EQ(slurp(data() / "round" / "backup" / automatic / "extra.txt"), "new");
  auto now = tree(data() / "round_trip");
  // The backups' ZIPs copied into the trip are no part of a backup, so a restore keeps them.
  EXPECT_EQ(std::erase_if(now, [](const auto& entry) { return entry.first.starts_with("round-"); }), 3u);
  EXPECT_EQ(now.size(), 2u);
  EXPECT_EQ(now["assets/app.js"], original.at("assets/app.js"));
  // The restored page is the backed-up one, which carries a comment in its head that the original
  // did not.
  EXPECT_EQ(now["index.html"], "<head>    <!-- ORVEX Admin Panels removed for prod deployment -->\n</head><p>round</p>");
  EXPECT_TRUE(logged("round", " Restored to version " + version + " (auto-backup: " + automatic + ")"));
  // The second history entry is the archive the download produced.
  const std::string downloaded = call("GET", "/api/project/round/backup-history").body["backups"][1]["zip_file"];
  // The download's Content-Disposition names that archive.
  EXPECT_EQ(download.disposition, "attachment; filename=\"" + downloaded + "\"");
  EXPECT_TRUE(logged("round", " Project exported: " + downloaded));
}

TEST_F(BackupsHttpTest, FailedRestoresAnswerRecordsAndChangeNothing) {
  make_project("intact", "react");
  const std::string version = call("POST", "/api/project/intact/create-backup").body["version_folder"];
  // The backup's ZIP is overwritten with junk, and the working copy is changed, so a failed
  // restore must leave that change in place.
  put(data() / "intact" / "backup" / ("intact-" + version + ".zip"), "PK broken");
  put(data() / "intact" / "source" / "index.html", "<p>work in progress</p>");

  const Answer damaged = call("POST", "/api/project/intact/restore/" + version);
  EXPECT_EQ(damaged.status, 200);
  EXPECT_FALSE(damaged.body["success"].get<bool>());
  EXPECT_EQ(slurp(data() / "intact" / "source" / "index.html"), "<p>work in progress</p>");

  // A version with no backup answers with a single error.
  const Answer missing = call("POST", "/api/project/intact/restore/2000-01-01_v1.0");
  EXPECT_EQ(missing.body["errors"], Json::array({"Backup version 2000-01-01_v1.0 not found"}));
  // The failure is logged with the errors in a bracketed, quoted list.
  EXPECT_TRUE(logged("intact", " Restore failed: ['Backup version 2000-01-01_v1.0 not found']"));
  // A name that is no project is refused before anything is looked at or made.
  const Answer unknown = call("GET", "/api/project/nothing-here/backups");
  // An unknown project answers 404 with only a detail message.
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.body, (Json{{"detail", "Project not found"}}));
}

TEST_F(BackupsHttpTest, ExportNeedsAFolderAndCopiesTheProject) {
  make_project("exported", "react");
  // Without export_path the request is rejected with 422.
  EXPECT_EQ(call("POST", "/api/utilities/export/exported").status, 422);
  testing::TempDir out;
  // The target folder x does not exist yet; the export creates it and copies both the project
  // folder and its trip into it.
  const Answer result = call("POST", "/api/utilities/export/exported?export_path=" + (out.path() / "x").string());
  ASSERT_EQ(result.status, 200);
  EXPECT_TRUE(result.body["success"].get<bool>()) << result.raw;
  EXPECT_EQ(slurp(out.path() / "x" / "exported" / "source" / "index.html"), "<p>source</p>");
  EXPECT_EQ(slurp(out.path() / "x" / "exported_trip" / "assets" / "app.js"), "console.log(1);");
}

TEST_F(BackupsHttpTest, GitlabBackupThroughTheApiRecordsTheRepository) {
  testing::FakeGitlab gitlab;
  // The namespace lookup gives id 42, which must appear in the request that creates the
  // repository.
  gitlab.set_namespaces(200, R"([{"id": 42, "path": "sites", "full_path": "sites"}])");
  gitlab.set_create(201, R"({"id": 1, "web_url": "x"})");
  // The token is also checked never to reach the server's console output.
  configure_gitlab(Json{{"host", gitlab.base_url()}, {"namespace", "sites"}, {"token", "tok-SECRET-987"}});
  make_project("keyless");

  const Answer first = call("POST", "/api/project/keyless/backup-via-api");
  ASSERT_EQ(first.status, 200) << first.raw;
  // The repository URL is built from the host, the namespace path and the project name.
  EXPECT_EQ(first.body, (Json{{"success", true}, {"repo_url", gitlab.base_url() + "/sites/keyless"}, {"files_uploaded", 0}}));
  EXPECT_EQ(gitlab.calls().back().token, "tok-SECRET-987");
  // The create request must carry exactly these fields, with a private visibility.
  EXPECT_EQ(gitlab.calls().back().body, R"({"name":"keyless","path":"keyless","namespace_id":42,"visibility":"private"})");

  // Creation now answers 400 with "already been taken", and the backup must still answer 200.
  gitlab.set_create(400, R"({"message": "has already been taken"})");
  // The blotter is rewritten without any backup fields, so the saved values below come from this
  // second call.
  core::write_json_file(data() / "keyless" / "orvex_blotter.json", Json{{"dev_project", "keyless"}, {"project_type", "html"}});
  const Answer again = call("POST", "/api/project/keyless/backup-via-api");
  EXPECT_EQ(again.status, 200);
  const Json saved = blotter("keyless");
  EXPECT_EQ(saved["api_backup_url"], gitlab.base_url() + "/sites/keyless");
  EXPECT_EQ(saved["backup_method"], "api");
  EXPECT_TRUE(saved["last_api_backup"].is_string());

  // Without an admin panel option the export part is an empty object, while the download and
  // GitLab backup both succeed.
  const Answer combined = call("POST", "/api/project/keyless/export-and-backup");
  EXPECT_EQ(combined.body["export_result"], Json::object());
  EXPECT_TRUE(combined.body["download_result"]["success"].get<bool>());
  EXPECT_TRUE(combined.body["backup_result"]["success"].get<bool>());
  EXPECT_TRUE(combined.body["overall_success"].get<bool>());
  EXPECT_TRUE(logged("keyless", " Export and backup completed"));

  // An empty namespace list makes the configured namespace unknown, refused with 400.
  gitlab.set_namespaces(200, "[]");
  const Answer refused = call("POST", "/api/project/keyless/backup-via-api");
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body, (Json{{"success", false}, {"error", "GitLab namespace not found: sites"}}));
  EXPECT_EQ(server->output().find("tok-SECRET-987"), std::string::npos) << "the token never reaches the console";

  // A project folder without a blotter has no data to back up.
  fs::create_directories(data() / "bare");
  EXPECT_EQ(call("POST", "/api/project/bare/backup-via-api").body, (Json{{"detail", "Project data not found"}}));
  // A project that does not exist answers 404.
  EXPECT_EQ(call("POST", "/api/project/absent/backup-via-api").status, 404);
}

TEST_F(BackupsHttpTest, UpgradeToSshChecksItsInput) {
  make_project("upgrade");
  // Without trigger_reason the request is rejected with 422.
  EXPECT_EQ(call("POST", "/api/project/upgrade/upgrade-to-ssh").status, 422);
  // A reason that needs no SSH upgrade is refused with 400 and names the action.
  const Answer wrong = call("POST", "/api/project/upgrade/upgrade-to-ssh", {{"trigger_reason", "publish"}});
  EXPECT_EQ(wrong.status, 400);
  EXPECT_EQ(wrong.body, (Json{{"success", false}, {"error", "Action 'publish' does not require SSH upgrade"}}));
  EXPECT_EQ(call("POST", "/api/project/absent/upgrade-to-ssh", {{"trigger_reason", "setup_ci_cd"}}).body,
            (Json{{"detail", "Project not found"}}));
  // On disk but not in the in-memory map: the key set-up needs the project's record.
  const Answer loose = call("POST", "/api/project/upgrade/upgrade-to-ssh", {{"trigger_reason", "setup_ci_cd"}});
  EXPECT_EQ(loose.status, 500);
  EXPECT_EQ(loose.body, (Json{{"success", false}, {"error", "SSH key generation failed"}}));
  // An existing key folder answers that keys are already there, without generating any.
  fs::create_directories(data() / "upgrade" / "security" / "orvex_key");
  EXPECT_EQ(call("POST", "/api/project/upgrade/upgrade-to-ssh", {{"trigger_reason", "setup_ci_cd"}}).body["message"],
            "SSH keys already available");
}

TEST_F(BackupsHttpTest, MaintenanceUtilities) {
  make_project("sizes");
  put(data() / "sizes" / "a" / "b" / "c.txt", std::string(100, 'x'));
  // top=2 limits the list of largest folders to two entries.
  const Answer sizes = call("GET", "/api/project/sizes/folder-sizes?top=2");
  ASSERT_EQ(sizes.status, 200);
  EXPECT_EQ(sizes.body["top_folders"].size(), 2u);
  EXPECT_EQ(call("GET", "/api/project/absent/folder-sizes").body, (Json{{"error", "Project not found"}}));
  // A top that is not a number is rejected with 422.
  EXPECT_EQ(call("GET", "/api/project/sizes/folder-sizes?top=many").status, 422);

  // A project named "demo-…" must be removed by the demo clean-up while "sizes" stays.
  make_project("demo-thing");
  const Answer demo = call("POST", "/api/utilities/cleanup-demo");
  EXPECT_GE(demo.body["removed_projects"].get<int>(), 1);
  EXPECT_FALSE(fs::exists(data() / "demo-thing"));
  EXPECT_TRUE(fs::exists(data() / "sizes"));

  const Answer info = call("GET", "/api/utilities/info");
  // The utilities info reports the data folder the fixture started the server with.
  EXPECT_EQ(info.body["data_directory"], data().string());
  EXPECT_TRUE(info.body["available_commands"].contains("ssh-keygen"));
  EXPECT_EQ(call("POST", "/api/utilities/sync-registry").body["message"], "Registry synced with filesystem");
  const Answer rebuilt = call("POST", "/api/utilities/rebuild-registry");
  EXPECT_TRUE(rebuilt.body["success"].get<bool>());
  // rfind with position 0 is a prefix check; the number of projects follows the prefix.
  EXPECT_EQ(rebuilt.body["message"].get<std::string>().rfind("Registry rebuilt with ", 0), 0u);
  // The rebuilt registry on disk must list the project made above.
  EXPECT_TRUE(core::read_json_file(data() / "project_registry.json").value()["projects"].contains("sizes"));
  EXPECT_EQ(call("POST", "/api/utilities/cleanup-ssh").body["errors"], Json::array());
}

}  // namespace
}  // namespace orvex

namespace orvex {
namespace {

// ORVEX_RESTORE_MAX_BYTES caps what a restore may unpack: past it the archive is refused
// before anything is written, and the project stays as it was.
class RestoreLimitTest : public BackupsHttpTest {
 protected:
  // This suite's server starts with the restore limit at 65536 bytes.
  static void SetUpTestSuite() { start_server({{"ORVEX_RESTORE_MAX_BYTES", "65536"}}); }
};

TEST_F(RestoreLimitTest, ABackupLargerThanTheSettingIsNotRestored) {
  make_project("large");
  // 200000 bytes alone is more than three times the 65536-byte limit.
  put(data() / "large_trip" / "photo.bin", std::string(200000, 'p'));
  const Answer created = call("POST", "/api/project/large/create-backup");
  ASSERT_EQ(created.status, 200) << created.raw;
  // A change after the backup, which the refused restore must leave in place.
  put(data() / "large_trip" / "index.html", "<p>edited since</p>");

  const Answer restored = call("POST", "/api/project/large/restore/" + created.body["version_folder"].get<std::string>());
  EXPECT_EQ(restored.status, 200);
  EXPECT_FALSE(restored.body["success"].get<bool>()) << restored.raw;
  // The error explains how much the archive would unpack.
  EXPECT_NE(restored.body["errors"].dump().find("would unpack"), std::string::npos) << restored.raw;
  // The refusal comes before any writing, so the edit is still there.
  EXPECT_EQ(slurp(data() / "large_trip" / "index.html"), "<p>edited since</p>");
}

}  // namespace
}  // namespace orvex
