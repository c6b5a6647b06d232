/*
 * Exercises the snapshot store through its free functions. The tests cover how ignore patterns
 * match paths relative to a base, and how a .snapshotignore file replaces the default patterns.
 * They also cover how tracking paths are built, how a tracking folder is listed newest first, how
 * milestone files are read and written, and which ids load as snapshots. Each test builds its own
 * TmEnv over fresh temporary roots, so no state passes between tests. Snapshot files come from
 * TmEnv::snapshot and other files from TmEnv::put.
 */
#include "timemachine/snapshot_store.h"

#include <gtest/gtest.h>

#include "http/http_error.h"
#include "timemachine/indexed_snapshot.h"
#include "timemachine/test_support.h"

namespace orvex::timemachine {
namespace {

using testing::TmEnv;

TEST(ShouldIgnorePath, DefaultPatternsActWhereTheirFormSays) {
  const fs::path base = "/data/site";
  const std::vector<std::string>& defaults = default_ignore_patterns();
  struct Case {
    std::string relative;
    bool ignored;
  };
  const std::vector<Case> cases = {
      {"source/node_modules/lib/index.js", false},  // "node_modules/" is anchored at the base
      {"node_modules/lib/index.js", true},
      {"source/config/keys/deploy.json", true},      // "*/keys/" at any depth
      {"source/keys.json", false},
      {"source/a/tokens/t.json", true},
      {"source/deep/change_tracking/x.json", true},
      {"source/backup/b.html", true},
      {"source/app.log", true},                     // "*.log" over the whole path
      {"source/x/y.tmp", true},
      {"source/dist/index.html", false},
      {"dist", true},                               // a pattern with '/' also names the bare folder
      {"backup_history.json", true},
      {"source/backup_history.json", false},
      {"source/index.html", false},
  };
  // SCOPED_TRACE attaches the relative path to any failure, so a failing row is named in the
  // output.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.relative);
    EXPECT_EQ(_should_ignore_path(base / c.relative, base, defaults), c.ignored);
  }
  // A path that does not lie under the base is never judged by the patterns, even when its name
  // would match "*.log".
  EXPECT_FALSE(_should_ignore_path("/elsewhere/app.log", base, defaults)) << "outside the base: never ignored";
}

// "source*.md" matching "source/a/b.md" shows that '*' runs across '/', and "*.md" refusing "b.MD"
// shows that matching keeps case.
TEST(ShouldIgnorePath, WildcardsAreCaseSensitiveAndStarCrossesFolders) {
  EXPECT_TRUE(should_ignore_relative("source/a/b.md", {"source*.md"}));
  EXPECT_FALSE(should_ignore_relative("source/a/b.MD", {"*.md"}));
  EXPECT_TRUE(should_ignore_relative("source/a/v1.txt", {"*/v?.txt"})) << "a '*/' pattern also tests the file name";
  // The character class matches cache1 as a folder of x.js. Yet "source/cache1" alone does not
  // match, because its last component is treated as a file name, not a folder.
  EXPECT_TRUE(should_ignore_relative("source/cache1/x.js", {"*/cache[0-9]/"}));
  EXPECT_FALSE(should_ignore_relative("source/cache1", {"*/cache[0-9]/"})) << "the last component is the file";
}

// Comments, blank lines and whitespace-only lines leave the defaults in force, and "#*.md" counts
// as a comment, not a pattern. Patterns are trimmed of surrounding spaces and a trailing CR.
TEST(LoadIgnorePatterns, FileReplacesDefaultsOnlyWhenItYieldsAPattern) {
  TmEnv env;
  const fs::path file = env.context.data_root / ".snapshotignore";
  EXPECT_EQ(_load_snapshot_ignore_patterns(env.context.data_root), default_ignore_patterns());
  TmEnv::put(env.context.data_root, ".snapshotignore", "# only comments\n\n   \n#*.md\n");
  EXPECT_EQ(_load_snapshot_ignore_patterns(env.context.data_root), default_ignore_patterns());
  TmEnv::put(env.context.data_root, ".snapshotignore", "  *.md  \r\n# note\nvendor/\n");
  EXPECT_EQ(_load_snapshot_ignore_patterns(env.context.data_root), (std::vector<std::string>{"*.md", "vendor/"}));
  fs::remove(file);
  // A directory in the file's place makes the read fail. The loader must then print a warning to
  // stdout and return the defaults rather than throw.
  fs::create_directory(file);  // exists but cannot be read as a file
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(_load_snapshot_ignore_patterns(env.context.data_root), default_ignore_patterns());
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("Warning: Could not read .snapshotignore: "),
            std::string::npos);
}

// _tm_paths computes the layout for any project name, but it creates change_tracking only when the
// project folder already exists. Asking about an unknown project therefore leaves nothing on disk.
TEST(TmPaths, CreatesTheTrackingFolderOnlyForAnExistingProject) {
  TmEnv env;
  const TmPaths unknown = _tm_paths(env.context, "ghost");
  EXPECT_EQ(unknown.project_dir, env.context.data / "ghost");
  EXPECT_EQ(unknown.source_dir, env.context.data / "ghost" / "source");
  EXPECT_FALSE(fs::exists(env.context.data / "ghost"));
  fs::create_directories(env.project("site"));
  EXPECT_TRUE(fs::is_directory(_tm_paths(env.context, "site").change_tracking));
  // File names are plain joins on the tracking folder: "/t" with "ui_1" gives "/t/ui_1.json".
  EXPECT_EQ(_tm_snapshot_file("/t", "ui_1"), fs::path("/t/ui_1.json"));
  EXPECT_EQ(_tm_milestones_file("/t"), fs::path("/t/MILESTONES.json"));
}

// The listing sorts by timestamp, newest first, and equal timestamps keep file-name order, so a_1
// precedes b_1. A file without an id takes its stem as id and an empty timestamp, which sorts
// last. REPORT_ files, MILESTONES.json, unparsable JSON and non-.json files are left out, even
// with a timestamp of "2099" that would rank first.
TEST(ListSnapshots, NewestFirstSkippingReportsMilestonesAndBrokenFiles) {
  TmEnv env;
  const fs::path t = env.tracking("site");
  fs::create_directories(t);
  TmEnv::snapshot(t, "b_1", "2025-01-02T00:00:00", {{"source/a.js", "a"}, {"source/b.js", "b"}});
  TmEnv::snapshot(t, "a_1", "2025-01-02T00:00:00", {});   // same time: file-name order kept
  TmEnv::snapshot(t, "c_1", "2025-01-03T00:00:00", {{"source/a.js", "a"}});
  TmEnv::put(t, "no_time.json", R"({"files": {"x": {}}})");       // id from the name, empty time, last
  TmEnv::put(t, "REPORT_x.json", R"({"id": "r", "timestamp": "2099"})");
  TmEnv::put(t, "MILESTONES.json", R"([{"id": "a_1"}])");
  TmEnv::put(t, "broken.json", R"({"id": "broken", "timestamp": "2099")");
  TmEnv::put(t, "notes.txt", "not a snapshot");
  const Json listing = _tm_list_snapshots(t);
  EXPECT_EQ(listing, Json::parse(R"([
    {"id": "c_1", "timestamp": "2025-01-03T00:00:00", "files_count": 1},
    {"id": "a_1", "timestamp": "2025-01-02T00:00:00", "files_count": 0},
    {"id": "b_1", "timestamp": "2025-01-02T00:00:00", "files_count": 2},
    {"id": "no_time", "timestamp": "", "files_count": 1}])"));
  // A tracking folder that does not exist lists as an empty array, not an error.
  EXPECT_EQ(_tm_list_snapshots(env.tracking("ghost")), Json::array());
}

// list_snapshot_files returns a summary for every snapshot but keeps the parsed index only for the
// first two in sorted order. Here e comes first as the newest, then b before c because both share
// a time and b sorts first by name.
TEST(ListSnapshots, KeepsTheParsedFilesOfTheNewestAskedFor) {
  TmEnv env;
  const fs::path t = env.tracking("site");
  fs::create_directories(t);
  // File-name order differs from time order; "b" and "c" share a time, so "b" ranks first.
  TmEnv::snapshot(t, "a", "2025-01-01", {{"f", "a"}});
  TmEnv::snapshot(t, "b", "2025-01-03", {{"f", "b"}});
  TmEnv::snapshot(t, "c", "2025-01-03", {{"f", "c"}});
  TmEnv::snapshot(t, "d", "2025-01-02", {{"f", "d"}});
  TmEnv::snapshot(t, "e", "2025-01-04", {{"f", "e"}});
  std::vector<ListedSnapshot> items = list_snapshot_files(t, 2);
  std::vector<std::string> order;
  std::vector<std::string> kept;
  for (ListedSnapshot& item : items) {
    order.push_back(item.summary["id"]);
    // Only items that kept their index are opened, through the file path and that index.
    if (item.index) kept.push_back(IndexedSnapshot(item.file, *item.index).content("f"));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"e", "b", "c", "d", "a"}));
  EXPECT_EQ(kept, (std::vector<std::string>{"e", "b"}));
  EXPECT_EQ(items[0].file, t / "e.json");
}

// An unparsable file, an object instead of an array, and an empty file all read as an empty
// milestone array.
TEST(Milestones, DamagedFilesReadAsEmptyAndIdsMustBeNonEmptyText) {
  TmEnv env;
  const fs::path t = env.tracking("site");
  fs::create_directories(t);
  for (const std::string& damaged : std::vector<std::string>{"{not json", R"({"id": "x"})", ""}) {
    TmEnv::put(t, "MILESTONES.json", damaged);
    EXPECT_EQ(_tm_load_milestones(t), Json::array()) << damaged;
  }
  // Only objects with a non-empty string id count, so the empty id, the entry without an id, the
  // number 5 and the numeric id 3 are dropped.
  TmEnv::put(t, "MILESTONES.json", R"([{"id": "a"}, {"id": ""}, {"label": "x"}, 5, {"id": 3}, {"id": "b"}])");
  EXPECT_EQ(_tm_milestone_ids(t), (std::set<std::string>{"a", "b"}));
  _tm_save_milestones(t, Json::array({{{"id", "z"}}}));
  // Saving writes JSON with two-space indentation and no trailing newline.
  EXPECT_EQ(TmEnv::read(_tm_milestones_file(t)), "[\n  {\n    \"id\": \"z\"\n  }\n]");
  // Saving into the tracking folder of a project that does not exist must not throw, and must
  // leave no project folder behind.
  _tm_save_milestones(env.tracking("ghost"), Json::array());
  EXPECT_FALSE(fs::exists(env.project("ghost"))) << "saving never creates the folder";
}

// Ids resolve only to plain snapshot files directly inside the tracking folder. Ids with '/', '\\'
// or an embedded NUL, the milestone file, REPORT_ names, the writer's ".name.new-N" temporaries, a
// symlink, the empty id and "." each get a 404 with "Snapshot not found". snapshot_exists returns
// false for each of them.
TEST(TmLoad, OnlySnapshotFilesOfTheStoreAreFoundOthersAre404AndBrokenFilesFail) {
  TmEnv env;
  const fs::path t = env.tracking("site");
  fs::create_directories(t / "sub");
  TmEnv::snapshot(t, "ui_1", "2025", {{"source/a.js", "x\u00e9"}});
  TmEnv::snapshot(t / "sub", "inner", "2025", {});
  // Files of the store that are not snapshots: the milestone list, a report-named file, a
  // temporary of the atomic writer, and a link to a snapshot elsewhere.
  TmEnv::put(t, "MILESTONES.json", "[]");
  TmEnv::snapshot(t, "REPORT_x", "2025", {});
  TmEnv::snapshot(t, ".ui_2.new-1234", "2025", {});
  fs::create_symlink(t / "sub" / "inner.json", t / "linked.json");
  EXPECT_EQ(_tm_load(t, "ui_1")["files"]["source/a.js"]["content"], "x\u00e9");
  EXPECT_EQ(load_snapshot_doc(t, "ui_1").content("source/a.js"), "x\u00e9");
  EXPECT_TRUE(snapshot_exists(t, "ui_1"));
  // The length 6 keeps the embedded NUL inside the id, so "ui_1" followed by NUL and "x" must not
  // be taken as ui_1.
  for (const std::string& id : std::vector<std::string>{"missing", "sub/inner", "sub\\inner", std::string("ui_1\0x", 6),
                                                        "MILESTONES", "REPORT_x", ".ui_2.new-1234", "linked", "", "."}) {
    EXPECT_FALSE(snapshot_exists(t, id)) << id;
    SCOPED_TRACE(id);
    try {
      _tm_load(t, id);
      ADD_FAILURE() << "no error";
    } catch (const http::HttpError& error) {
      EXPECT_EQ(error.status(), 404);
      EXPECT_EQ(error.detail(), "Snapshot not found");
    }
  }
  // A file that exists but does not parse is not a 404: both loaders throw std::runtime_error.
  // load_snapshot_doc also refuses valid JSON that is an array rather than an object.
  TmEnv::put(t, "bad.json", "{");
  EXPECT_THROW(_tm_load(t, "bad"), std::runtime_error);
  EXPECT_THROW(load_snapshot_doc(t, "bad"), std::runtime_error);
  TmEnv::put(t, "list.json", "[]");
  EXPECT_THROW(load_snapshot_doc(t, "list"), std::runtime_error);
}

}  // namespace
}  // namespace orvex::timemachine
