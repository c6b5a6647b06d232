#include "backups/backup_manager.h"

#include <gtest/gtest.h>

#include "backups/backup_history.h"
#include "backups/backup_test_support.h"
#include "backups/tree_copy.h"

namespace orvex::backups {
namespace {

using core::Json;

TEST(BackupVersions, NumbersPerDayFromTheBaseAndCountsHistory) {
  testing::TempDir temp;
  const fs::path backup_dir = temp.path() / "p" / "backup";
  EXPECT_EQ(next_backup_version(backup_dir, "2024-05-01", 2.0), 2.0) << "no backup folder yet";
  fs::create_directories(backup_dir / "2024-05-01_v2.0");
  fs::create_directories(backup_dir / "2024-05-01_vjunk");
  fs::create_directories(backup_dir / "2024-04-30_v7.0");
  EXPECT_EQ(version_folder_name("2024-05-01", next_backup_version(backup_dir, "2024-05-01", 2.0)), "2024-05-01_v2.1");
  EXPECT_EQ(next_backup_version(backup_dir, "2024-05-02", 2.0), 2.0) << "a new day starts at the base";
  fs::create_directories(backup_dir / "2024-05-01_v2.9");
  EXPECT_EQ(version_folder_name("2024-05-01", next_backup_version(backup_dir, "2024-05-01", 2.0)), "2024-05-01_v3.0");
  // A version deleted by hand but still in the history counts.
  add_backup_history_entry(temp.path() / "p", Json{{"version", "2024-05-01_v4.2"}});
  add_backup_history_entry(temp.path() / "p", Json{{"version", "2024-05-01_vbad"}});
  EXPECT_EQ(version_folder_name("2024-05-01", next_backup_version(backup_dir, "2024-05-01", 2.0)), "2024-05-01_v4.3");
}

class BackupManagerTest : public BackupFixture {};

TEST_F(BackupManagerTest, HtmlBackupCleansPagesZipsTheCopyAndRecordsIt) {
  make_project("site", "html", Json{{"title", "Café"}});
  put(trip() / "index.html", "<head></head><div class=\"admin-panel\">x</div><p>ok</p>");
  put(trip() / "admin-panels.html", "<p>panels</p>");
  put(trip() / "img" / "a.txt", "image bytes");
  put(trip() / "site-2024-01-01_v1.0.zip", "an earlier backup");

  Json first = manager().create_download_zip("site");
  ASSERT_TRUE(first["success"].get<bool>()) << first.dump();
  const std::string folder = first["version_folder"];
  EXPECT_EQ(folder, today_date() + "_v2.0");
  EXPECT_EQ(first["zip_filename"], "site-" + folder + ".zip");
  EXPECT_EQ(first["files_included"], 2);
  const Tree expected = {{"img/a.txt", "image bytes"},
                         {"index.html",
                          "<head>    <!-- ORVEX Admin Panels removed for prod deployment -->\n</head><p>ok</p>"}};
  EXPECT_EQ(read_tree(project() / "backup" / folder), expected) << "no panel page, no earlier ZIP";
  EXPECT_EQ(read_zip(first["zip_path"].get<std::string>()), expected);
  EXPECT_EQ(slurp(first["trip_zip_path"].get<std::string>()), slurp(first["zip_path"].get<std::string>()));

  // The second backup of the day must not carry the first one's ZIP, which now sits in the trip.
  Json second = manager().create_download_zip("site");
  ASSERT_TRUE(second["success"].get<bool>()) << second.dump();
  EXPECT_EQ(second["version_folder"], today_date() + "_v2.1");
  EXPECT_EQ(read_zip(second["zip_path"].get<std::string>()), expected);

  const Json history = manager().get_backup_history("site");
  ASSERT_EQ(history["total_backups"], 2);
  EXPECT_EQ(history["backups"][0]["version"], second["version_folder"]);
  EXPECT_EQ(history["backups"][0]["size"], second["zip_size"]);
  const Json saved = blotter();
  EXPECT_EQ(saved["backup_version_folder"], second["version_folder"]);
  EXPECT_EQ(saved["backup_last_backup_success"], true);
  EXPECT_EQ(saved["backup_files_count"], 2);
  EXPECT_NE(slurp(project() / "orvex_blotter.json").find("Caf\\u00e9"), std::string::npos) << "ASCII escapes";

  const Json listed = manager().list_backups("site");
  ASSERT_EQ(listed["backups"].size(), 2u);
  EXPECT_EQ(listed["backups"][0]["filename"], second["zip_filename"]);
}

TEST_F(BackupManagerTest, AllEnvironmentsCopiesPagesUnchanged) {
  make_project("site", "html");
  const std::string page = "<head></head><div class=\"admin-panel\">x</div>";
  put(trip() / "index.html", page);
  put(trip() / "admin-panels.html", "<p>panels</p>");
  Json result = manager().create_download_zip("site", "all-environments");
  ASSERT_TRUE(result["success"].get<bool>());
  EXPECT_EQ(read_zip(result["zip_path"].get<std::string>()),
            (Tree{{"admin-panels.html", "<p>panels</p>"}, {"index.html", page}}));
}

TEST_F(BackupManagerTest, OtherTypesCopyTheSourceWithoutExcludedEntries) {
  make_project("build-tools", "react");
  const fs::path source = project("build-tools") / "source";
  for (const char* name : {"node_modules/x.js", "distance.js", ".gitignore", "build/out.js", "src/build/keep.js",
                           "app.js", "change_tracking_notes.txt"}) {
    put(source / name, name);
  }
  Json result = manager().create_download_zip("build-tools");
  ASSERT_TRUE(result["success"].get<bool>()) << result.dump();
  EXPECT_EQ(read_zip(result["zip_path"].get<std::string>()),
            (Tree{{"app.js", "app.js"}, {"src/build/keep.js", "src/build/keep.js"}}));
  EXPECT_FALSE(result.contains("trip_zip_path")) << "no trip, no copy";
}

TEST_F(BackupManagerTest, RestoreRoundTripGivesBackTheSameBytes) {
  make_project("site", "html");
  put(trip() / "index.html", "<p>version one</p>");
  put(trip() / "media" / "photo.bin", std::string("\x00\x01\xff\xfe binary", 11));
  const Tree original = read_tree(trip());
  const Json backup = manager().create_download_zip("site");
  ASSERT_TRUE(backup["success"].get<bool>());

  put(trip() / "index.html", "<p>version two</p>");
  put(trip() / "new.html", "<p>added later</p>");
  fs::remove(trip() / "media" / "photo.bin");

  const Json restored = manager().restore_backup("site", backup["version_folder"]);
  ASSERT_TRUE(restored["success"].get<bool>()) << restored.dump();
  EXPECT_EQ(restored["restored_version"], backup["version_folder"]);
  Tree now = read_tree(trip());
  now.erase("site-" + restored["auto_backup_created"].get<std::string>() + ".zip");
  now.erase("site-" + backup["version_folder"].get<std::string>() + ".zip");
  EXPECT_EQ(now, original);
  EXPECT_EQ(read_tree(project() / "source" / "src"), read_tree(project() / "source" / "dist"));
  EXPECT_EQ(read_tree(project() / "source" / "src").at("index.html"), "<p>version one</p>");

  // The automatic backup holds the state from just before the restore.
  const std::string automatic = restored["auto_backup_created"];
  EXPECT_EQ(slurp(project() / "backup" / automatic / "index.html"), "<p>version two</p>");
  EXPECT_EQ(blotter()["backup_last_restore_version"], backup["version_folder"]);
  EXPECT_EQ(blotter()["backup_auto_backup_before_restore"], automatic);
}

TEST_F(BackupManagerTest, DamagedArchiveLeavesTheProjectAsItWas) {
  make_project("app", "react");
  put(project("app") / "source" / "main.js", std::string(20000, 'a') + "tail");
  const Json backup = manager().create_download_zip("app");
  ASSERT_TRUE(backup["success"].get<bool>());
  const fs::path zip_path = backup["zip_path"].get<std::string>();
  std::string bytes = slurp(zip_path);

  put(project("app") / "source" / "main.js", "current work");
  const Tree current = read_tree(project("app") / "source");
  struct Damage {
    const char* what;
    std::string bytes;
  } damages[] = {
      {"truncated", bytes.substr(0, bytes.size() / 2)},
      {"flipped data", [&] { std::string b = bytes; b[60] ^= 0x55; return b; }()},
      {"not a zip", "plain text"},
  };
  for (const Damage& damage : damages) {
    put(zip_path, damage.bytes);
    const Json result = manager().restore_backup("app", backup["version_folder"]);
    EXPECT_FALSE(result["success"].get<bool>()) << damage.what;
    ASSERT_EQ(result["errors"].size(), 1u) << damage.what;
    EXPECT_NE(result["errors"][0].get<std::string>().find("could not be read"), std::string::npos) << result.dump();
    EXPECT_TRUE(result["auto_backup_created"].is_null()) << damage.what;
    EXPECT_EQ(read_tree(project("app") / "source"), current) << damage.what;
  }
  EXPECT_EQ(manager().get_backup_history("app")["total_backups"], 1) << "no automatic backup for a failed restore";
  for (const auto& entry : fs::directory_iterator(project("app"))) {
    EXPECT_EQ(entry.path().filename().string().find(".source."), std::string::npos) << "left behind: " << entry.path();
  }
}

TEST_F(BackupManagerTest, RestoreRefusesUnknownVersions) {
  make_project("site", "html");
  fs::create_directories(project() / "backup" / "2024-01-01_v1.0");
  for (const std::string version : {"2024-09-09_v1.0", "..", "../site", "."}) {
    const Json result = manager().restore_backup("site", version);
    EXPECT_FALSE(result["success"].get<bool>());
    EXPECT_EQ(result["errors"], Json::array({"Backup version " + version + " not found"}));
  }
}

TEST_F(BackupManagerTest, RestoringAnotherTypeReplacesTheSourceWithoutExcludedEntries) {
  make_project("app", "react");
  put(project("app") / "source" / "main.js", "one");
  put(project("app") / "source" / "node_modules" / "lib.js", "dependency");
  const Json backup = manager().create_download_zip("app");
  fs::remove(project("app") / "backup" / ("app-" + backup["version_folder"].get<std::string>() + ".zip"));
  put(project("app") / "source" / "main.js", "two");
  const Json result = manager().restore_backup("app", backup["version_folder"]);
  ASSERT_TRUE(result["success"].get<bool>()) << result.dump();
  EXPECT_EQ(read_tree(project("app") / "source"), (Tree{{"main.js", "one"}})) << "from the folder when the ZIP is gone";
}

TEST_F(BackupManagerTest, ExportOfHtmlCopiesTheTripAndSyncsItIntoTheSource) {
  make_project("site", "html");
  put(trip() / "index.html", "<head></head>");
  put(trip() / "css" / "a.css", "body{}");
  put(project() / "source" / "src" / "old.js", "stale");
  testing::TempDir out;
  const Json result = manager().export_project("site", out.path() / "exports");
  ASSERT_TRUE(result["success"].get<bool>()) << result.dump();
  EXPECT_EQ(result["exported_files"], 3) << "two files and one folder";
  EXPECT_EQ(result["export_path"], (out.path() / "exports" / "site").string());
  EXPECT_EQ(slurp(out.path() / "exports" / "site" / "index.html"),
            "<head>    <!-- ORVEX Admin Panels removed for prod deployment -->\n</head>");
  EXPECT_EQ(read_tree(project() / "source" / "src"), read_tree(trip()));
  EXPECT_EQ(read_tree(project() / "source" / "dist"), read_tree(trip()));

  fs::remove_all(trip());
  EXPECT_EQ(manager().export_project("site", out.path())["errors"], Json::array({"Trip folder site_trip not found"}));
  EXPECT_EQ(manager().export_project("none", out.path())["errors"], Json::array({"Project none not found"}));
  make_project("app", "react");
  const Json inside = manager().export_project("app", project("app") / "exports");
  EXPECT_FALSE(inside["success"].get<bool>()) << "a copy into itself would never end";
  ASSERT_EQ(inside["errors"].size(), 1u);
  EXPECT_NE(inside["errors"][0].get<std::string>().find("lies inside"), std::string::npos);
}

TEST_F(BackupManagerTest, ListWithoutBackupFolderIsEmpty) {
  const Json listed = manager().list_backups("site");
  EXPECT_EQ(listed, (Json{{"success", true}, {"backups", Json::array()}, {"errors", Json::array()}}));
  EXPECT_EQ(manager().get_backup_history("site")["total_backups"], 0);
}

TEST(TripBackupZip, OnlyTheManagersOwnNames) {
  EXPECT_TRUE(is_trip_backup_zip("site", "site-2024-05-01_v2.0.zip"));
  EXPECT_FALSE(is_trip_backup_zip("site", "site-2024-05-01_vx.zip"));
  EXPECT_FALSE(is_trip_backup_zip("site", "other-2024-05-01_v2.0.zip"));
  EXPECT_FALSE(is_trip_backup_zip("site", "site-assets.zip"));
  EXPECT_FALSE(is_trip_backup_zip("site", "site-2024-05-01_v2.0.zip.txt"));
}

}  // namespace
}  // namespace orvex::backups
