#include "backups/interrupted_work.h"

#include <gtest/gtest.h>

#include <set>

#include "backups/backup_history.h"
#include "backups/backup_test_support.h"
#include "backups/zip_archive.h"

namespace orvex::backups {
namespace {

constexpr const char* kStamp = "20240501_120000";

class InterruptedWorkTest : public BackupFixture {
 protected:
  fs::path leftover(const fs::path& target, const std::string& purpose) const {
    return target.parent_path() / ("." + target.filename().string() + "." + purpose + "-" + kStamp);
  }
  // Every entry of the data folder, links and folders included, so nothing left over hides.
  std::set<std::string> everything() const {
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(data())) {
      found.insert(entry.path().lexically_relative(data()).generic_string());
    }
    return found;
  }
};

TEST_F(InterruptedWorkTest, StartUpFinishesOrUndoesCutOffRestoresAndSyncs) {
  // An html restore cut off between moving the trip aside and moving the new one in.
  make_project("site", "html");
  put(leftover(trip(), "old") / "index.html", "before the restore");
  put(leftover(trip(), "old") / "site-2024-04-01_v2.0.zip", "earlier backup");
  put(leftover(trip(), "restoring") / "index.html", "from the backup");
  // Its sync cut off after the new dist stood, before the site export moved over.
  put(project() / "source" / "dist" / "index.html", "synced");
  put(leftover(project() / "source" / "dist", "old") / "upload-to-live" / "index.html", "published site");
  put(leftover(project() / "source" / "dist", "old") / "stale.html", "replaced");
  put(leftover(project() / "source" / "src", "syncing") / "half.html", "half a copy");
  // A react restore cut off after the new source stood, before .git moved over.
  make_project("app", "react");
  put(project("app") / "source" / "main.js", "restored");
  put(leftover(project("app") / "source", "old") / ".git" / "HEAD", "ref: refs/heads/main");
  put(leftover(project("app") / "source", "old") / "main.js", "replaced");
  // Not leftovers: look-alikes the user made.
  put(data() / ".site_trip.notes" / "a", "mine");
  put(project("app") / "source" / ".dist.old-copy" / "a", "mine");

  EXPECT_EQ(clean_interrupted_backups(data()), 5);
  EXPECT_EQ(read_tree(trip()), (Tree{{"index.html", "before the restore"}, {"site-2024-04-01_v2.0.zip", "earlier backup"}}));
  EXPECT_EQ(read_tree(project() / "source" / "dist"),
            (Tree{{"index.html", "synced"}, {"upload-to-live/index.html", "published site"}}));
  EXPECT_EQ(read_tree(project("app") / "source"),
            (Tree{{".dist.old-copy/a", "mine"}, {".git/HEAD", "ref: refs/heads/main"}, {"main.js", "restored"}}));
  const std::set<std::string> after = everything();
  for (const std::string& path : after) EXPECT_EQ(path.find(kStamp), std::string::npos) << "left over: " << path;
  EXPECT_TRUE(after.count(".site_trip.notes/a"));
  EXPECT_EQ(clean_interrupted_backups(data()), 0);
  EXPECT_EQ(everything(), after);
}

TEST_F(InterruptedWorkTest, StartUpRemovesBackupsCutOffBeforeTheirArchiveAndRecordsTheRest) {
  make_project("site", "html");
  put(trip() / "index.html", "<p>site</p>");
  const Json finished = manager().create_download_zip("site");
  ASSERT_TRUE(finished["success"].get<bool>()) << finished.dump();
  const fs::path backup_dir = project() / "backup";
  // Cut off while filling the folder, while libzip wrote the archive, and after the
  // archive stood but before its history entry.
  put(backup_dir / "2024-05-01_v2.0" / "index.html", "half");
  put(backup_dir / "2024-05-01_v2.1" / "index.html", "<p>whole</p>");
  put(backup_dir / "site-2024-05-01_v2.1.zip.a1B2c3", "half an archive");
  put(trip() / ".site-2024-05-01_v2.1.zip.copying", "half a copy into the trip");
  put(backup_dir / "2024-05-01_v2.2" / "index.html", "<p>whole</p>");
  write_folder_zip(backup_dir / "2024-05-01_v2.2", backup_dir / "site-2024-05-01_v2.2.zip");
  // A backup whose ZIP the user deleted stays recorded and is left alone.
  put(backup_dir / "2024-04-01_v2.0" / "index.html", "<p>kept</p>");
  add_backup_history_entry(project(), Json{{"version", "2024-04-01_v2.0"}});

  EXPECT_EQ(clean_interrupted_backups(data()), 5);
  EXPECT_FALSE(fs::exists(trip() / ".site-2024-05-01_v2.1.zip.copying"));
  EXPECT_FALSE(fs::exists(backup_dir / "2024-05-01_v2.0"));
  EXPECT_FALSE(fs::exists(backup_dir / "2024-05-01_v2.1"));
  EXPECT_FALSE(fs::exists(backup_dir / "site-2024-05-01_v2.1.zip.a1B2c3"));
  EXPECT_TRUE(fs::exists(backup_dir / "2024-04-01_v2.0" / "index.html"));
  const Json history = manager().get_backup_history("site");
  ASSERT_EQ(history["total_backups"], 3) << history.dump();
  EXPECT_EQ(history["backups"][0]["version"], "2024-05-01_v2.2");
  EXPECT_EQ(history["backups"][0]["zip_file"], "site-2024-05-01_v2.2.zip");
  EXPECT_EQ(history["backups"][0]["files_count"], 1);
  EXPECT_EQ(history["backups"][0]["size"], fs::file_size(backup_dir / "site-2024-05-01_v2.2.zip"));
  EXPECT_EQ(slurp(trip() / "site-2024-05-01_v2.2.zip"), slurp(backup_dir / "site-2024-05-01_v2.2.zip"));
  EXPECT_TRUE(manager().restore_backup("site", "2024-05-01_v2.2")["success"].get<bool>());
  EXPECT_EQ(clean_interrupted_backups(data()), 0);

  // Without a readable history nothing can be told apart: everything stays.
  put(project() / "backup_history.json", "{damaged");
  put(backup_dir / "2024-05-02_v2.0" / "index.html", "unknown");
  EXPECT_EQ(clean_interrupted_backups(data()), 0);
  EXPECT_TRUE(fs::exists(backup_dir / "2024-05-02_v2.0"));
}

// A restore moves the tree it replaces into its automatic backup's version folder last; cut
// off before that, the folder stands empty beside a complete, recorded ZIP.
TEST_F(InterruptedWorkTest, StartUpFillsTheAutomaticBackupOfARestoreCutOffBeforeItsFolder) {
  make_project("site", "html");
  put(trip() / "index.html", "<p>before</p>");
  put(trip() / "media" / "a.txt", "media");
  const Json automatic = manager().create_download_zip("site", "all-environments");
  ASSERT_TRUE(automatic["success"].get<bool>()) << automatic.dump();
  const fs::path version_dir = automatic["version_backup_dir"].get<std::string>();
  fs::remove_all(version_dir);
  fs::create_directory(version_dir);
  // Cut off after the restored trip stood, with the old one and the synced source beside.
  fs::rename(trip(), leftover(trip(), "old"));
  put(trip() / "index.html", "<p>restored</p>");
  put(leftover(project() / "source" / "src", "syncing") / "index.html", "<p>restored</p>");
  put(project() / "backup" / ".2024-05-01_v9.0.filling" / "index.html", "half");
  // A backup of an empty trip has an empty folder and an empty ZIP: nothing to fill.
  make_project("bare", "html");
  const Json bare = manager().create_download_zip("bare");
  ASSERT_TRUE(bare["success"].get<bool>()) << bare.dump();

  EXPECT_EQ(clean_interrupted_backups(data()), 4);
  EXPECT_EQ(read_tree(version_dir), (Tree{{"index.html", "<p>before</p>"}, {"media/a.txt", "media"}}));
  Tree trip_now = read_tree(trip());
  EXPECT_EQ(trip_now.erase(automatic["zip_filename"].get<std::string>()), 1u) << "the ZIP copy moved over";
  EXPECT_EQ(trip_now, (Tree{{"index.html", "<p>restored</p>"}}));
  EXPECT_TRUE(fs::is_empty(bare["version_backup_dir"].get<std::string>()));
  const std::set<std::string> after = everything();
  for (const std::string& path : after) {
    EXPECT_EQ(path.find(kStamp), std::string::npos) << "left over: " << path;
    EXPECT_EQ(path.find(".filling"), std::string::npos) << "left over: " << path;
  }
  EXPECT_EQ(clean_interrupted_backups(data()), 0);
}

}  // namespace
}  // namespace orvex::backups
