// What a restore does with the tree it replaces (it becomes the automatic backup's version
// folder, holding what that backup's archive holds), and what a backup whose history entry
// cannot be written leaves: nothing, and a failure.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>

#include "backups/backup_history.h"
#include "backups/backup_test_support.h"
#include "backups/tree_swap.h"

namespace orvex::backups {
namespace {

using core::Json;

// Hidden entries (leftovers of a replacement) directly in `folder`.
std::set<std::string> hidden_in(const fs::path& folder) {
  std::set<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name[0] == '.' && name != ".git" && name != ".gitignore") found.insert(name);
  }
  return found;
}

class RestoreByMoveTest : public BackupFixture {
 protected:
  Json history_entry(const std::string& dev_project, const std::string& version) const {
    const Json history = manager().get_backup_history(dev_project);
    for (const Json& entry : history["backups"]) {
      if (entry["version"] == version) return entry;
    }
    return Json();
  }
};

TEST_F(RestoreByMoveTest, HtmlTripReplacedBecomesTheAutomaticBackupWithWhatItsArchiveHolds) {
  make_project("site", "html");
  put(trip() / "index.html", "<p>one</p>");
  put(trip() / "admin-panels.html", "<p>panels</p>");
  put(trip() / "keys" / "ftp.txt", "password");
  fs::create_symlink("index.html", trip() / "latest.html");
  fs::create_symlink("/etc/hostname", trip() / "outside");
  put(project() / "source" / "dist" / "upload-to-live" / "index.html", "published");
  // For deployment: without the panel page, the key or the link that leads out.
  const Json backup = manager().create_download_zip("site");
  ASSERT_TRUE(backup["success"].get<bool>()) << backup.dump();

  put(trip() / "index.html", "<p>two</p>");
  put(trip() / "new.html", "<p>new</p>");
  const Json result = manager().restore_backup("site", backup["version_folder"]);
  ASSERT_TRUE(result["success"].get<bool>()) << result.dump();
  const std::string automatic = result["auto_backup_created"];

  // The folder and the archive of the automatic backup hold the same: the trip as it was,
  // panel page included (it keeps pages as they are), without the key or the outward link.
  const Tree before = {{"admin-panels.html", "<p>panels</p>"},
                       {"index.html", "<p>two</p>"},
                       {"latest.html", "-> index.html"},
                       {"new.html", "<p>new</p>"}};
  EXPECT_EQ(read_tree_with_links(project() / "backup" / automatic), before);
  EXPECT_EQ(read_zip(project() / "backup" / ("site-" + automatic + ".zip")),
            (Tree{{"admin-panels.html", "<p>panels</p>"},
                  {"index.html", "<p>two</p>"},
                  {"latest.html", "index.html"},
                  {"new.html", "<p>new</p>"}}));
  EXPECT_EQ(history_entry("site", automatic)["files_count"], 3);

  // The trip is the backup's, with what backups leave out where it stood.
  const Tree restored = {{"admin-panels.html", "<p>panels</p>"},
                         {"index.html", "<p>one</p>"},
                         {"keys/ftp.txt", "password"},
                         {"latest.html", "-> index.html"},
                         {"outside", "-> /etc/hostname"}};
  Tree trip_now = read_tree_with_links(trip());
  std::erase_if(trip_now, [](const auto& item) { return item.first.rfind("site-", 0) == 0; });
  EXPECT_EQ(trip_now, restored);
  EXPECT_TRUE(fs::exists(trip() / backup["zip_filename"].get<std::string>()));
  EXPECT_TRUE(fs::exists(trip() / ("site-" + automatic + ".zip")));
  // source/src and source/dist are what the trip sync makes of that trip.
  EXPECT_EQ(read_tree_with_links(project() / "source" / "src"), restored);
  Tree dist = restored;
  dist["upload-to-live/index.html"] = "published";
  EXPECT_EQ(read_tree_with_links(project() / "source" / "dist"), dist);
  // Nothing left beside the folders replaced, once the old copies in source are removed.
  finish_background_removals();
  EXPECT_EQ(hidden_in(data()), std::set<std::string>());
  EXPECT_EQ(hidden_in(project() / "source"), std::set<std::string>());
  EXPECT_EQ(hidden_in(project() / "backup"), std::set<std::string>());
}

// The old source/src and source/dist are removed on a thread of their own; a restore right
// after (within the same second, so under the same leftover names) still goes through.
TEST_F(RestoreByMoveTest, RestoresInQuickSuccessionEachSucceed) {
  make_project("site", "html");
  put(trip() / "index.html", "<p>one</p>");
  const Json backup = manager().create_download_zip("site");
  ASSERT_TRUE(backup["success"].get<bool>()) << backup.dump();
  for (int round = 0; round < 4; ++round) {
    put(trip() / "index.html", "<p>edit " + std::to_string(round) + "</p>");
    const Json result = manager().restore_backup("site", backup["version_folder"]);
    ASSERT_TRUE(result["success"].get<bool>()) << round << ": " << result.dump();
    EXPECT_EQ(slurp(project() / "source" / "src" / "index.html"), "<p>one</p>");
  }
  finish_background_removals();
  EXPECT_EQ(hidden_in(project() / "source"), std::set<std::string>());
}

TEST_F(RestoreByMoveTest, SourceReplacedBecomesTheAutomaticBackupAndKeepsWhatBackupsExclude) {
  make_project("app", "react");
  const fs::path source = project("app") / "source";
  put(source / "main.js", "one");
  put(source / ".git" / "HEAD", "ref: refs/heads/main");
  put(source / "node_modules" / "lib.js", "dependency");
  put(source / "keys" / "deploy.pem", "PRIVATE KEY");
  const Json backup = manager().create_download_zip("app");
  ASSERT_TRUE(backup["success"].get<bool>()) << backup.dump();

  put(source / "main.js", "two");
  put(source / "lib" / "added.js", "added");
  const Json result = manager().restore_backup("app", backup["version_folder"]);
  ASSERT_TRUE(result["success"].get<bool>()) << result.dump();
  const std::string automatic = result["auto_backup_created"];
  const Tree before = {{"lib/added.js", "added"}, {"main.js", "two"}};
  EXPECT_EQ(read_tree_with_links(project("app") / "backup" / automatic), before);
  EXPECT_EQ(read_zip(project("app") / "backup" / ("app-" + automatic + ".zip")), before);
  EXPECT_EQ(history_entry("app", automatic)["files_count"], 2);
  EXPECT_EQ(read_tree(source), (Tree{{".git/HEAD", "ref: refs/heads/main"},
                                     {"keys/deploy.pem", "PRIVATE KEY"},
                                     {"main.js", "one"},
                                     {"node_modules/lib.js", "dependency"}}));
  EXPECT_EQ(hidden_in(project("app")), std::set<std::string>());
}

// Sets the file system's immutable flag for as long as it lives: not even root may then
// replace the file, while it still reads.
class Immutable {
 public:
  explicit Immutable(const fs::path& path) : path_(path) { set = change(true); }
  ~Immutable() {
    if (set) change(false);
  }
  bool set = false;

 private:
  bool change(bool on) const {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
  }
  fs::path path_;
};

TEST_F(RestoreByMoveTest, ABackupWhoseHistoryEntryCannotBeWrittenFailsAndLeavesNothing) {
  make_project("site", "html");
  put(trip() / "index.html", "<p>one</p>");
  fs::create_directories(project() / kHistoryFileName);  // a folder: the entry cannot be written
  const Json result = manager().create_download_zip("site");
  EXPECT_FALSE(result["success"].get<bool>());
  ASSERT_EQ(result["errors"].size(), 1u) << result.dump();
  EXPECT_EQ(result["errors"][0].get<std::string>().rfind("Could not update backup history: ", 0), 0u) << result.dump();
  EXPECT_FALSE(result.contains("trip_zip_path"));
  EXPECT_TRUE(fs::is_empty(project() / "backup")) << "no version folder, no ZIP";
  EXPECT_EQ(read_tree(trip()), (Tree{{"index.html", "<p>one</p>"}})) << "no copy in the trip";
  EXPECT_FALSE(blotter().contains("backup_last_backup_date"));
}

TEST_F(RestoreByMoveTest, ARestoreWhoseAutomaticBackupCannotBeRecordedChangesNothing) {
  make_project("site", "html");
  put(trip() / "index.html", "<p>one</p>");
  const Json backup = manager().create_download_zip("site");
  ASSERT_TRUE(backup["success"].get<bool>()) << backup.dump();
  put(trip() / "index.html", "<p>two</p>");
  const Tree trip_before = read_tree(trip());
  const Tree source_before = read_tree(project() / "source");
  std::set<std::string> backups_before;
  for (const auto& entry : fs::directory_iterator(project() / "backup")) backups_before.insert(entry.path().filename());

  Json result;
  {
    const Immutable history(project() / kHistoryFileName);
    if (!history.set) GTEST_SKIP() << "the file system takes no immutable flag here";
    result = manager().restore_backup("site", backup["version_folder"]);
  }
  EXPECT_FALSE(result["success"].get<bool>());
  EXPECT_EQ(result["errors"], Json::array({"Failed to create auto-backup before restore"})) << result.dump();
  EXPECT_EQ(read_tree(trip()), trip_before);
  EXPECT_EQ(read_tree(project() / "source"), source_before);
  std::set<std::string> backups_after;
  for (const auto& entry : fs::directory_iterator(project() / "backup")) backups_after.insert(entry.path().filename());
  EXPECT_EQ(backups_after, backups_before);
  EXPECT_EQ(hidden_in(data()), std::set<std::string>());
  EXPECT_EQ(manager().get_backup_history("site")["total_backups"], 1);
}

}  // namespace
}  // namespace orvex::backups
