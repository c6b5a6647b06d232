/*
 * Tests the snapshot operations against a temporary change-tracking directory set up by TmEnv. A
 * fixture builds numbered snapshots whose file-name order matches their time order. Each test
 * drives one operation through its success path and its refusals. refusal_status turns an expected
 * http::Refusal into its status and text.
 */
#include "timemachine/snapshot_ops.h"

#include <gtest/gtest.h>

#include "http/http_error.h"
#include "timemachine/snapshot_store.h"
#include "timemachine/test_support.h"

namespace orvex::timemachine {
namespace {

using testing::TmEnv;

// Returns 0 when `work` completes, so a check against a status also fails when no refusal was
// raised. Exceptions other than http::Refusal propagate to the test.
int refusal_status(const std::function<void()>& work, std::string* error = nullptr) {
  try {
    work();
  } catch (const http::Refusal& refused) {
    if (error) *error = refused.what();
    return refused.status();
  }
  return 0;
}

class SnapshotOpsTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(t); }
  // Snapshots s01..s<n>, s<n> the newest.
  void make(int n) {
    for (int i = 1; i <= n; ++i) {
      // Zero-pads to two digits so names sort like numbers up to 99. The timestamp takes the same
      // digits as its seconds: i = 7 gives id "s07" and "2025-01-01T00:00:07".
      const std::string id = (i < 10 ? "s0" : "s") + std::to_string(i);
      TmEnv::snapshot(t, id, "2025-01-01T00:00:" + id.substr(1), {});
    }
  }
  std::vector<std::string> ids() {
    std::vector<std::string> out;
    // Uses the default listing policy, so this reads the store without writing indexes.
    for (const Json& s : _tm_list_snapshots(t)) out.push_back(s["id"]);
    return out;
  }
  TmEnv env;
  fs::path t = env.tracking("site");
};

TEST_F(SnapshotOpsTest, MarkKeepsTheFirstRecordAndUnmarkAlwaysWrites) {
  make(1);
  std::string error;
  EXPECT_EQ(refusal_status([&] { mark_milestone(t, "nope", "", ""); }, &error), 404);
  EXPECT_EQ(error, "Snapshot not found");
  // The '/' makes the id invalid, so it is refused as missing without any path being built from
  // it.
  EXPECT_EQ(refusal_status([&] { mark_milestone(t, "../site/s01", "", ""); }), 404);
  mark_milestone(t, "s01", "release", "first note");
  mark_milestone(t, "s01", "other", "second note");
  const Json records = _tm_load_milestones(t);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["note"], "first note");
  std::vector<std::string> members;
  for (const auto& [key, value] : records[0].items()) members.push_back(key);
  // The member order shows that a mark without a type adds no "type" key.
  EXPECT_EQ(members, (std::vector<std::string>{"id", "label", "note", "timestamp", "protected"}));
  EXPECT_EQ(records[0]["protected"], true);
  mark_milestone(t, "s01", "", "", "system");  // already marked: unchanged, no type added
  EXPECT_FALSE(_tm_load_milestones(t)[0].contains("type"));
  unmark_milestone(t, "s01");
  unmark_milestone(t, "never-marked");
  // Unmarking an id that was never marked still rewrites the file, here as an empty array.
  EXPECT_EQ(TmEnv::read(_tm_milestones_file(t)), "[]");
  mark_milestone(t, "s01", "", "", "system");
  EXPECT_EQ(_tm_load_milestones(t)[0]["type"], "system");
}

TEST_F(SnapshotOpsTest, DeleteRefusesMilestonesAndMissingSnapshots) {
  make(2);
  mark_milestone(t, "s01", "", "");
  std::string error;
  EXPECT_EQ(refusal_status([&] { delete_snapshot(t, "s01"); }, &error), 400);
  EXPECT_EQ(error, "Cannot delete a milestone");
  EXPECT_TRUE(fs::exists(t / "s01.json"));
  EXPECT_EQ(refusal_status([&] { delete_snapshot(t, "s09"); }, &error), 404);
  EXPECT_EQ(error, "Snapshot not found");
  unmark_milestone(t, "s01");
  delete_snapshot(t, "s01");
  EXPECT_EQ(ids(), (std::vector<std::string>{"s02"}));
}

TEST_F(SnapshotOpsTest, PruneSkipsMilestonesAndKeepsTheNewestOthers) {
  make(12);
  mark_milestone(t, "s12", "", "");
  mark_milestone(t, "s10", "", "");
  // Milestones do not count toward keep_last: the ten non-milestones s11, s09, s08, s07 down to
  // s01 are exactly the ten kept.
  EXPECT_TRUE(prune_snapshots(t, 10).empty()) << "two milestones and ten others: nothing to remove";
  EXPECT_EQ(prune_snapshots(t, 3),
            (std::vector<std::string>{"s07", "s06", "s05", "s04", "s03", "s02", "s01"}));
  EXPECT_EQ(ids(), (std::vector<std::string>{"s12", "s11", "s10", "s09", "s08"}));
  // With keep_last 0 every remaining non-milestone goes, newest first, and only the two milestones
  // stay.
  EXPECT_EQ(prune_snapshots(t, 0), (std::vector<std::string>{"s11", "s09", "s08"}));
  EXPECT_EQ(ids(), (std::vector<std::string>{"s12", "s10"}));
  // A directory that does not exist lists nothing, so even a negative keep_last removes nothing.
  EXPECT_TRUE(prune_snapshots(env.tracking("ghost"), -1).empty());
}

TEST_F(SnapshotOpsTest, RestoreKeepsABackupAndRecreatesDeletedFiles) {
  const fs::path base = env.project("site");
  // The snapshot holds an entry pointing outside the project, used below to show that restore
  // refuses paths leaving `base`.
  TmEnv::snapshot(t, "s1", "2025", {{"source/index.html", "old\r\ntext"}, {"source/sub/new.js", "n"},
                                     {"../other/x.txt", "evil"}});
  TmEnv::put(base, "source/index.html", "current");
  const std::string backup = restore_file(base, t, "s1", "source/index.html");
  EXPECT_EQ(backup, (base / "source/index.html.backup").string());
  EXPECT_EQ(TmEnv::read(base / "source/index.html.backup"), "current");
  EXPECT_EQ(TmEnv::read(base / "source/index.html"), "old\r\ntext");
  // The file did not exist, so no backup is made and its directory is created.
  EXPECT_EQ(restore_file(base, t, "s1", "source/sub/new.js"), "");
  EXPECT_EQ(TmEnv::read(base / "source/sub/new.js"), "n");
  std::string error;
  EXPECT_EQ(refusal_status([&] { restore_file(base, t, "s1", "source/none.js"); }, &error), 400);
  EXPECT_EQ(error, "File not found in snapshot");
  EXPECT_EQ(refusal_status([&] { restore_file(base, t, "s1", "../other/x.txt"); }, &error), 400);
  EXPECT_EQ(error, "Invalid file path");
  // The refused restore creates no directory outside the project.
  EXPECT_FALSE(fs::exists(env.context.data / "other"));
  // A missing snapshot surfaces as http::HttpError from the loading code rather than as a Refusal.
  EXPECT_THROW(restore_file(base, t, "s9", "source/index.html"), http::HttpError);
}

TEST_F(SnapshotOpsTest, UndoSwapsInTheBackupAndKeepsItForARepeat) {
  const fs::path base = env.project("site");
  TmEnv::snapshot(t, "s1", "2025", {{"source/a.txt", "restored"}});
  TmEnv::put(base, "source/a.txt", "before restore");
  restore_file(base, t, "s1", "source/a.txt");
  const UndoResult first = undo_last_restore(base, "source/a.txt");
  EXPECT_EQ(first.from_backup, base / "source/a.txt.backup");
  EXPECT_EQ(first.redo, base / "source/a.txt.redo");
  EXPECT_EQ(TmEnv::read(base / "source/a.txt"), "before restore");
  EXPECT_EQ(TmEnv::read(first.redo), "restored");
  undo_last_restore(base, "source/a.txt");
  // The second undo puts the same backup back, so the redo file now holds the text the first undo
  // restored.
  EXPECT_EQ(TmEnv::read(first.redo), "before restore") << "the second undo overwrites the redo file";
  EXPECT_TRUE(fs::exists(first.from_backup));
  fs::remove(base / "source/a.txt");
  undo_last_restore(base, "source/a.txt");
  EXPECT_EQ(TmEnv::read(first.redo), "") << "a missing file counts as empty";
  std::string error;
  EXPECT_EQ(refusal_status([&] { undo_last_restore(base, "source/never.txt"); }, &error), 400);
  EXPECT_EQ(error, "No backup found to undo");
  EXPECT_EQ(refusal_status([&] { undo_last_restore(base, "../../x"); }, &error), 400);
  EXPECT_EQ(error, "Invalid file path");
  // A directory at the target path exists but cannot be read as text, which turns into the 500
  // refusal.
  fs::create_directories(base / "source/dir.txt");
  TmEnv::put(base, "source/dir.txt.backup", "x");
  EXPECT_EQ(refusal_status([&] { undo_last_restore(base, "source/dir.txt"); }), 500);
}

}  // namespace
}  // namespace orvex::timemachine
