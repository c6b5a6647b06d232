/*
 * Tests for BackupExportManager and the numbering, history and trip-ZIP helpers it uses. Most
 * tests build projects through BackupFixture (make_project, put, trip, project), run one manager
 * operation, and compare whole trees, ZIP contents or JSON records with exact expectations. The
 * restore tests first make a real backup, change the project, then restore and check what stayed,
 * what came back and what the automatic backup holds. The export tests check that the copy lands
 * outside the data folder and that nothing under the fixture's temporary folder changes when an
 * export is refused.
 */
#include "backups/backup_manager.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <set>

#include "backups/backup_history.h"
#include "backups/backup_test_support.h"
#include "backups/tree_copy.h"

namespace orvex::backups {
namespace {

using core::Json;

// next_backup_version scans one day's version folders under backup_dir and the project's history,
// and answers one step past the highest, or the base when that day has none.
TEST(BackupVersions, NumbersPerDayFromTheBaseAndCountsHistory) {
  testing::TempDir temp;
  const fs::path backup_dir = temp.path() / "p" / "backup";
  EXPECT_EQ(next_backup_version(backup_dir, "2024-05-01", 2.0), 2.0) << "no backup folder yet";
  fs::create_directories(backup_dir / "2024-05-01_v2.0");
  // A folder whose suffix is not a number, and a folder from another day, must both be skipped;
  // otherwise the next version would come from v7.0 or fail to parse.
  fs::create_directories(backup_dir / "2024-05-01_vjunk");
  fs::create_directories(backup_dir / "2024-04-30_v7.0");
  EXPECT_EQ(version_folder_name("2024-05-01", next_backup_version(backup_dir, "2024-05-01", 2.0)), "2024-05-01_v2.1");
  EXPECT_EQ(next_backup_version(backup_dir, "2024-05-02", 2.0), 2.0) << "a new day starts at the base";
  // With v2.9 present the minor part rolls over into the major, giving v3.0 and not v2.10.
  fs::create_directories(backup_dir / "2024-05-01_v2.9");
  EXPECT_EQ(version_folder_name("2024-05-01", next_backup_version(backup_dir, "2024-05-01", 2.0)), "2024-05-01_v3.0");
  // A version deleted by hand but still in the history counts.
  add_backup_history_entry(temp.path() / "p", Json{{"version", "2024-05-01_v4.2"}});
  // History entries count like folders: v4.2 is now the highest and gives v4.3, while the
  // unparseable vbad is skipped.
  add_backup_history_entry(temp.path() / "p", Json{{"version", "2024-05-01_vbad"}});
  EXPECT_EQ(version_folder_name("2024-05-01", next_backup_version(backup_dir, "2024-05-01", 2.0)), "2024-05-01_v4.3");
}

// An empty subclass, so every TEST_F below gets BackupFixture's temporary data folder and helpers.
class BackupManagerTest : public BackupFixture {};

TEST_F(BackupManagerTest, HtmlBackupCleansPagesZipsTheCopyAndRecordsIt) {
  // The non-ASCII title is checked further down, in the blotter file as saved to disk.
  make_project("site", "html", Json{{"title", "Café"}});
  put(trip() / "index.html", "<head></head><div class=\"admin-panel\">x</div><p>ok</p>");
  // Under the default dev-only option the panel page is left out of the backup.
  put(trip() / "admin-panels.html", "<p>panels</p>");
  put(trip() / "img" / "a.txt", "image bytes");
  // A file named like one of the manager's own backup ZIPs must stay out of the backup and out of
  // its file count.
  put(trip() / "site-2024-01-01_v1.0.zip", "an earlier backup");

  Json first = manager().create_download_zip("site");
  ASSERT_TRUE(first["success"].get<bool>()) << first.dump();
  const std::string folder = first["version_folder"];
  // The first backup of a day starts at the base version, 2.0.
  EXPECT_EQ(folder, today_date() + "_v2.0");
  EXPECT_EQ(first["zip_filename"], "site-" + folder + ".zip");
  // Two files: index.html and img/a.txt; the panel page and the earlier ZIP are not counted.
  EXPECT_EQ(first["files_included"], 2);
  // The admin-panel div is cut out and a marker comment goes in before the closing head tag.
  const Tree expected = {{"img/a.txt", "image bytes"},
                         {"index.html",
                          "<head>    <!-- ORVEX Admin Panels removed for prod deployment -->\n</head><p>ok</p>"}};
  EXPECT_EQ(read_tree(project() / "backup" / folder), expected) << "no panel page, no earlier ZIP";
  EXPECT_EQ(read_zip(first["zip_path"].get<std::string>()), expected);
  // The copy of the ZIP placed in the trip must be byte for byte the same as the one in the backup
  // folder.
  EXPECT_EQ(slurp(first["trip_zip_path"].get<std::string>()), slurp(first["zip_path"].get<std::string>()));

  // The second backup of the day must not carry the first one's ZIP, which now sits in the trip.
  Json second = manager().create_download_zip("site");
  ASSERT_TRUE(second["success"].get<bool>()) << second.dump();
  // Same day, one step on: v2.0 becomes v2.1.
  EXPECT_EQ(second["version_folder"], today_date() + "_v2.1");
  // The contents are unchanged because the first ZIP, now in the trip, matches the trip-ZIP name
  // rule and is left out.
  EXPECT_EQ(read_zip(second["zip_path"].get<std::string>()), expected);

  const Json history = manager().get_backup_history("site");
  ASSERT_EQ(history["total_backups"], 2);
  // History lists the newest backup first, and its size is the ZIP's size.
  EXPECT_EQ(history["backups"][0]["version"], second["version_folder"]);
  EXPECT_EQ(history["backups"][0]["size"], second["zip_size"]);
  const Json saved = blotter();
  // The blotter keeps the last backup's details under keys prefixed backup_.
  EXPECT_EQ(saved["backup_version_folder"], second["version_folder"]);
  EXPECT_EQ(saved["backup_last_backup_success"], true);
  EXPECT_EQ(saved["backup_files_count"], 2);
  EXPECT_NE(slurp(project() / "orvex_blotter.json").find("Caf\\u00e9"), std::string::npos) << "ASCII escapes";

  // list_backups also puts the newest first and names each ZIP by its file name.
  const Json listed = manager().list_backups("site");
  ASSERT_EQ(listed["backups"].size(), 2u);
  EXPECT_EQ(listed["backups"][0]["filename"], second["zip_filename"]);
}

TEST_F(BackupManagerTest, AllEnvironmentsCopiesPagesUnchanged) {
  make_project("site", "html");
  const std::string page = "<head></head><div class=\"admin-panel\">x</div>";
  put(trip() / "index.html", page);
  put(trip() / "admin-panels.html", "<p>panels</p>");
  // all-environments copies both the panel page and the page itself without any cleaning.
  Json result = manager().create_download_zip("site", "all-environments");
  ASSERT_TRUE(result["success"].get<bool>());
  EXPECT_EQ(read_zip(result["zip_path"].get<std::string>()),
            (Tree{{"admin-panels.html", "<p>panels</p>"}, {"index.html", page}}));
}

TEST_F(BackupManagerTest, OtherTypesCopyTheSourceWithoutExcludedEntries) {
  make_project("build-tools", "react");
  const fs::path source = project("build-tools") / "source";
  // The expected tree shows node_modules, the top-level build folder, .gitignore, the notes file
  // and distance.js all left out, while src/build/keep.js stays because only the top-level build
  // folder is excluded.
  for (const char* name : {"node_modules/x.js", "distance.js", ".gitignore", "build/out.js", "src/build/keep.js",
                           "app.js", "change_tracking_notes.txt"}) {
    put(source / name, name);
  }
  Json result = manager().create_download_zip("build-tools");
  ASSERT_TRUE(result["success"].get<bool>()) << result.dump();
  EXPECT_EQ(read_zip(result["zip_path"].get<std::string>()),
            (Tree{{"app.js", "app.js"}, {"src/build/keep.js", "src/build/keep.js"}}));
  // Without a trip folder there is nothing to place a ZIP copy in, so the key is absent.
  EXPECT_FALSE(result.contains("trip_zip_path")) << "no trip, no copy";
}

TEST_F(BackupManagerTest, RestoreRoundTripGivesBackTheSameBytes) {
  make_project("site", "html");
  put(trip() / "index.html", "<p>version one</p>");
  // The length 11 is given explicitly, because a plain C string would stop at the leading NUL
  // byte.
  put(trip() / "media" / "photo.bin", std::string("\x00\x01\xff\xfe binary", 11));
  const Tree original = read_tree(trip());
  const Json backup = manager().create_download_zip("site");
  ASSERT_TRUE(backup["success"].get<bool>());

  // After the backup the trip is changed in all three ways: a file edited, a file added and a file
  // removed.
  put(trip() / "index.html", "<p>version two</p>");
  put(trip() / "new.html", "<p>added later</p>");
  fs::remove(trip() / "media" / "photo.bin");

  const Json restored = manager().restore_backup("site", backup["version_folder"]);
  ASSERT_TRUE(restored["success"].get<bool>()) << restored.dump();
  EXPECT_EQ(restored["restored_version"], backup["version_folder"]);
  Tree now = read_tree(trip());
  // The restored trip also holds the trip copies of both ZIPs, the restored backup's and the
  // automatic one's, so both are dropped before the comparison.
  now.erase("site-" + restored["auto_backup_created"].get<std::string>() + ".zip");
  now.erase("site-" + backup["version_folder"].get<std::string>() + ".zip");
  EXPECT_EQ(now, original);
  // For html the trip sync refills source/src and source/dist with the same files, so the two
  // trees must match.
  EXPECT_EQ(read_tree(project() / "source" / "src"), read_tree(project() / "source" / "dist"));
  EXPECT_EQ(read_tree(project() / "source" / "src").at("index.html"), "<p>version one</p>");

  // The automatic backup holds the state from just before the restore.
  const std::string automatic = restored["auto_backup_created"];
  // The automatic backup's version folder is the tree the restore moved aside, so it still holds
  // version two.
  EXPECT_EQ(slurp(project() / "backup" / automatic / "index.html"), "<p>version two</p>");
  EXPECT_EQ(blotter()["backup_last_restore_version"], backup["version_folder"]);
  EXPECT_EQ(blotter()["backup_auto_backup_before_restore"], automatic);
}

TEST_F(BackupManagerTest, DamagedArchiveLeavesTheProjectAsItWas) {
  make_project("app", "react");
  // A large file makes the archive big enough that cutting it in half and flipping one byte both
  // damage real entry data.
  put(project("app") / "source" / "main.js", std::string(20000, 'a') + "tail");
  const Json backup = manager().create_download_zip("app");
  ASSERT_TRUE(backup["success"].get<bool>());
  const fs::path zip_path = backup["zip_path"].get<std::string>();
  std::string bytes = slurp(zip_path);

  // The state that must survive every failed restore below.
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
    // Each damaged archive must give one error only, raised by the extraction step before any
    // other step runs.
    ASSERT_EQ(result["errors"].size(), 1u) << damage.what;
    EXPECT_NE(result["errors"][0].get<std::string>().find("could not be read"), std::string::npos) << result.dump();
    // The archive is checked before the automatic backup is made, so a failed read leaves no
    // automatic backup behind.
    EXPECT_TRUE(result["auto_backup_created"].is_null()) << damage.what;
    EXPECT_EQ(read_tree(project("app") / "source"), current) << damage.what;
  }
  EXPECT_EQ(manager().get_backup_history("app")["total_backups"], 1) << "no automatic backup for a failed restore";
  // Staged folders beside the project carry ".source." in their names; any left over would show as
  // a failed cleanup.
  for (const auto& entry : fs::directory_iterator(project("app"))) {
    EXPECT_EQ(entry.path().filename().string().find(".source."), std::string::npos) << "left behind: " << entry.path();
  }
}

TEST_F(BackupManagerTest, RestoreRefusesUnknownVersions) {
  make_project("site", "html");
  fs::create_directories(project() / "backup" / "2024-01-01_v1.0");
  // Parent and current-folder names are rejected as versions, so a restore can never point outside
  // the backup folder; a date with no folder is simply not found.
  for (const std::string version : {"2024-09-09_v1.0", "..", "../site", "."}) {
    const Json result = manager().restore_backup("site", version);
    EXPECT_FALSE(result["success"].get<bool>());
    EXPECT_EQ(result["errors"], Json::array({"Backup version " + version + " not found"}));
  }
}

TEST_F(BackupManagerTest, RestoreLeavesWhatBackupsExcludeAsItIs) {
  // The same exclusion rules are checked for each non-html project type.
  for (const std::string type : {"react", "gallery", "tutorial"}) {
    SCOPED_TRACE(type);
    make_project(type, type);
    const fs::path source = project(type) / "source";
    put(source / "main.js", "one");
    put(source / ".git" / "HEAD", "ref: refs/heads/main");
    put(source / ".gitignore", "node_modules\n");
    put(source / "dist" / "index.html", "built one");
    put(source / "node_modules" / "lib.js", "dependency");
    const Json backup = manager().create_download_zip(type);
    ASSERT_TRUE(backup["success"].get<bool>()) << backup.dump();

    put(source / "main.js", "two");
    // added.js is neither in the backup nor excluded, so the restore must remove it.
    put(source / "added.js", "not in the backup");
    put(source / ".git" / "HEAD", "ref: refs/heads/work");
    put(source / "dist" / "index.html", "built two");
    // Entries that backups leave out keep their current contents through a restore, even though
    // the backup held older ones.
    const Tree excluded = {{".git/HEAD", "ref: refs/heads/work"},
                           {".gitignore", "node_modules\n"},
                           {"dist/index.html", "built two"},
                           {"node_modules/lib.js", "dependency"}};
    const Json result = manager().restore_backup(type, backup["version_folder"]);
    ASSERT_TRUE(result["success"].get<bool>()) << result.dump();
    Tree expected = excluded;
    expected["main.js"] = "one";
    EXPECT_EQ(read_tree(source), expected);
    std::set<std::string> beside;
    // Only these four entries may remain: no staged tree and no moved-aside tree, since the old
    // source becomes the automatic backup's version folder.
    for (const auto& entry : fs::directory_iterator(project(type))) beside.insert(entry.path().filename().string());
    EXPECT_EQ(beside, (std::set<std::string>{"backup", "backup_history.json", "orvex_blotter.json", "source"}))
        << "nothing left beside the source";
  }
}

TEST_F(BackupManagerTest, HtmlRestoreKeepsTheSiteExportThePanelPageAndTheTripZips) {
  make_project("site", "html");
  put(trip() / "index.html", "<p>one</p>");
  put(trip() / "admin-panels.html", "<p>panels</p>");
  // The published site export lives only in source/dist and is never part of a backup.
  put(project() / "source" / "dist" / "upload-to-live" / "index.html", "published");
  const Json backup = manager().create_download_zip("site");
  ASSERT_TRUE(backup["success"].get<bool>()) << backup.dump();
  const std::string backup_zip = "site-" + backup["version_folder"].get<std::string>() + ".zip";
  put(trip() / "index.html", "<p>two</p>");

  const Json result = manager().restore_backup("site", backup["version_folder"]);
  ASSERT_TRUE(result["success"].get<bool>()) << result.dump();
  const std::string automatic_zip = "site-" + result["auto_backup_created"].get<std::string>() + ".zip";
  EXPECT_EQ(slurp(trip() / "index.html"), "<p>one</p>");
  // The backup dropped the panel page, yet the restore keeps the copy already in the trip.
  EXPECT_EQ(slurp(trip() / "admin-panels.html"), "<p>panels</p>") << "a backup for deployment drops it";
  EXPECT_TRUE(fs::exists(trip() / backup_zip));
  EXPECT_TRUE(fs::exists(trip() / automatic_zip));
  // dist must equal the restored trip without the backup ZIPs, plus the site export that was kept.
  Tree dist = read_tree(trip());
  dist["upload-to-live/index.html"] = "published";
  dist.erase(backup_zip);
  dist.erase(automatic_zip);
  EXPECT_EQ(read_tree(project() / "source" / "dist"), dist);
}

TEST_F(BackupManagerTest, RestoreNamesWhatTheArchiveHeldButWasNotWritten) {
  make_project("app", "react");
  put(project("app") / "source" / "main.js", "one");
  const Json backup = manager().create_download_zip("app");
  ASSERT_TRUE(backup["success"].get<bool>()) << backup.dump();
  // An archive from elsewhere, with a link entry that leads out of the project.
  int code = 0;
  // ZIP_TRUNCATE empties the archive, so after the two adds below it holds exactly those two
  // entries.
  zip_t* archive = zip_open(backup["zip_path"].get<std::string>().c_str(), ZIP_TRUNCATE, &code);
  ASSERT_NE(archive, nullptr);
  const std::string target = "/etc/passwd";
  const zip_int64_t link = zip_file_add(archive, "out", zip_source_buffer(archive, target.data(), target.size(), 0), 0);
  // A Unix mode in the upper 16 bits of the external attributes, with S_IFLNK set, marks the entry
  // as a symbolic link whose target is the entry's data.
  zip_file_set_external_attributes(archive, link, 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
  zip_file_add(archive, "main.js", zip_source_buffer(archive, "two", 3, 0), 0);
  ASSERT_EQ(zip_close(archive), 0);

  const Json result = manager().restore_backup("app", backup["version_folder"]);
  ASSERT_TRUE(result["success"].get<bool>()) << result.dump();
  // The link is reported as left out while the restore still succeeds with the rest of the
  // archive.
  ASSERT_EQ(result["left_out"].size(), 1u) << result.dump();
  EXPECT_NE(result["left_out"][0].get<std::string>().find("The link out was left out"), std::string::npos);
  EXPECT_EQ(read_tree(project("app") / "source"), (Tree{{"main.js", "two"}}));
  // symlink_status is used so a link would be found even though its target lies outside the
  // project.
  EXPECT_FALSE(fs::exists(fs::symlink_status(project("app") / "source" / "out")));
}

TEST_F(BackupManagerTest, RestoreTakesOnlyACompleteBackup) {
  make_project("app", "react");
  put(project("app") / "source" / "main.js", "one");
  const std::string version = manager().create_download_zip("app")["version_folder"];
  const fs::path zip_path = project("app") / "backup" / ("app-" + version + ".zip");
  put(project("app") / "source" / "main.js", "current");
  // All three breakages, including a history file that cannot be parsed, must give this same
  // message.
  const std::string incomplete = "Backup version " + version + " is incomplete: its ZIP or its history entry is missing";
  struct Case {
    const char* what;
    std::function<void()> break_it;
  } cases[] = {
      {"no ZIP (the version folder alone)", [&] { fs::remove(zip_path); }},
      {"no history entry", [&] { put(project("app") / "backup_history.json", R"({"backups": []})"); }},
      {"unreadable history", [&] { put(project("app") / "backup_history.json", "{"); }},
  };
  // The intact ZIP and history are saved once and put back before each case, so each case breaks
  // only one thing.
  const std::string zip_bytes = slurp(zip_path), history = slurp(project("app") / "backup_history.json");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put(zip_path, zip_bytes);
    put(project("app") / "backup_history.json", history);
    c.break_it();
    const Json result = manager().restore_backup("app", version);
    EXPECT_EQ(result["errors"], Json::array({incomplete}));
    // An incomplete backup is refused before any automatic backup is made, and the source stays as
    // it is.
    EXPECT_TRUE(result["auto_backup_created"].is_null());
    EXPECT_EQ(read_tree(project("app") / "source"), (Tree{{"main.js", "current"}}));
  }
}

TEST_F(BackupManagerTest, ExportOfHtmlCopiesTheTripAndSyncsItIntoTheSource) {
  make_project("site", "html");
  put(trip() / "index.html", "<head></head>");
  put(trip() / "css" / "a.css", "body{}");
  put(project() / "source" / "src" / "old.js", "stale");
  put(project() / "source" / "dist" / "upload-to-live" / "index.html", "published");
  testing::TempDir out;
  const Json result = manager().export_project("site", out.path() / "exports");
  ASSERT_TRUE(result["success"].get<bool>()) << result.dump();
  // The count includes the css folder as well as the two files.
  EXPECT_EQ(result["exported_files"], 3) << "two files and one folder";
  // The copy goes into a subfolder named after the project, inside the folder given.
  EXPECT_EQ(result["export_path"], (out.path() / "exports" / "site").string());
  EXPECT_EQ(slurp(out.path() / "exports" / "site" / "index.html"),
            "<head>    <!-- ORVEX Admin Panels removed for prod deployment -->\n</head>");
  // Exporting also syncs the trip into source/src and source/dist.
  EXPECT_EQ(read_tree(project() / "source" / "src"), read_tree(trip()));
  Tree dist = read_tree(trip());
  dist["upload-to-live/index.html"] = "published";
  EXPECT_EQ(read_tree(project() / "source" / "dist"), dist) << "the site export stays for publishing";

  fs::remove_all(trip());
  // Each missing folder gives one error that names it.
  EXPECT_EQ(manager().export_project("site", out.path())["errors"], Json::array({"Trip folder site_trip not found"}));
  EXPECT_EQ(manager().export_project("none", out.path())["errors"], Json::array({"Project none not found"}));
}

// Every file and folder under `root`, links included, with its content.
Tree everything_under(const fs::path& root) {
  // Folders are recorded as "/" and links by their targets, so a new empty folder or a new link
  // also counts as a change.
  Tree found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().lexically_relative(root).generic_string();
    found[name] = entry.is_symlink() ? "-> " + fs::read_symlink(entry.path()).string()
                  : entry.is_regular_file() ? slurp(entry.path()) : "/";
  }
  return found;
}

// The error text is the folder exactly as given, followed by how it relates to the data folder.
TEST_F(BackupManagerTest, ExportRefusesTheDataFolderItsProjectsAndTripsAndWhatHoldsThem) {
  make_project("site", "html");
  put(trip() / "index.html", "<head></head>");
  make_project("app", "react");
  put(project("app") / "source" / "main.js", "app");
  put(trip("app") / "index.html", "app trip");
  testing::TempDir out;
  fs::create_symlink(data(), out.path() / "to_data");
  struct Case {
    fs::path folder;
    std::string relation;
  } cases[] = {
      {data(), " is the data folder"},
      {data() / "site", " is the project folder site"},
      {data() / "app_trip" / "", " is the trip folder app_trip"},
      {data() / "site_trip" / "css", " lies inside the trip folder site_trip"},
      {data() / "app" / "source" / "x" / ".." / "new", " lies inside the project folder app"},
      {data() / "newfolder", " lies inside the data folder"},
      {temp_.path(), " holds the data folder"},
      {out.path() / "to_data", " is the data folder"},
      {out.path() / "to_data" / "site" / "exports", " lies inside the project folder site"},
  };
  // One snapshot of the whole temporary folder, compared after every attempt, proves that a
  // refusal writes nothing anywhere.
  const Tree before = everything_under(temp_.path());
  // Each refusal holds whichever project is exported, whether or not the target belongs to it.
  for (const std::string project_name : {"site", "app"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(project_name + " into " + c.folder.string());
      const Json result = manager().export_project(project_name, c.folder);
      EXPECT_FALSE(result["success"].get<bool>());
      EXPECT_EQ(result["exported_files"], 0);
      EXPECT_EQ(result["errors"], Json::array({"Export folder " + c.folder.string() + c.relation +
                                               "; choose a folder outside the workbench's data"}));
      EXPECT_EQ(everything_under(temp_.path()), before) << "nothing written";
    }
  }
  // The folder the copy goes into may itself be a link into a project.
  fs::create_directories(out.path() / "linked");
  // The export folder itself is fine, but the project's subfolder inside it is a link into the app
  // project.
  fs::create_symlink(project("app"), out.path() / "linked" / "site");
  const Json linked = manager().export_project("site", out.path() / "linked");
  EXPECT_FALSE(linked["success"].get<bool>());
  EXPECT_EQ(everything_under(temp_.path()), before) << "nothing written through the link";
  // Refusals are not blanket: a new folder outside the data exports normally.
  EXPECT_TRUE(manager().export_project("app", out.path() / "fine")["success"].get<bool>());
}

TEST_F(BackupManagerTest, ListWithoutBackupFolderIsEmpty) {
  const Json listed = manager().list_backups("site");
  // A project with no backup folder lists nothing and still reports success.
  EXPECT_EQ(listed, (Json{{"success", true}, {"backups", Json::array()}, {"errors", Json::array()}}));
  EXPECT_EQ(manager().get_backup_history("site")["total_backups"], 0);
}

TEST(TripBackupZip, OnlyTheManagersOwnNames) {
  // Only names of the form project-date_vnumber.zip match; another project's prefix, a non-numeric
  // version or any extra suffix do not.
  EXPECT_TRUE(is_trip_backup_zip("site", "site-2024-05-01_v2.0.zip"));
  EXPECT_FALSE(is_trip_backup_zip("site", "site-2024-05-01_vx.zip"));
  EXPECT_FALSE(is_trip_backup_zip("site", "other-2024-05-01_v2.0.zip"));
  EXPECT_FALSE(is_trip_backup_zip("site", "site-assets.zip"));
  EXPECT_FALSE(is_trip_backup_zip("site", "site-2024-05-01_v2.0.zip.txt"));
}

}  // namespace
}  // namespace orvex::backups
