/*
 * Tests which files a system snapshot collects and how the snapshot and its milestone are stored,
 * over a data root inside a TmEnv. The fixture exposes the root and reduces a CollectedFiles to
 * its ordered keys, so each test compares order exactly. Stdout is captured around each
 * collection, both to check the printed lines and to keep warnings out of the test log.
 */
#include "timemachine/system_snapshots.h"

#include <gtest/gtest.h>

#include "timemachine/snapshot_ops.h"
#include "timemachine/test_support.h"

namespace orvex::timemachine {
namespace {

using testing::TmEnv;
using Json = core::Json;

class SystemSnapshotTest : public ::testing::Test {
 protected:
  fs::path root() const { return env.context.data_root; }
  std::vector<std::string> keys(const CollectedFiles& files) {
    std::vector<std::string> out;
    for (const TrackedFile& file : files.files) out.push_back(file.key);
    return out;
  }
  TmEnv env;
};

// Root files come first in list order, then folders in tracked-folder order. static/app.JS passes
// because extensions are compared without regard to case, and app.ts fails because it has no
// listed extension. Root files have no size limit, while big.js in a folder is skipped as large
// and is not counted. Hidden files and folders are dropped uncounted, notes.md is not a listed
// root file, and data/ is never walked.
TEST_F(SystemSnapshotTest, RootFilesFirstThenTrackedFoldersUnderTheirRules) {
  TmEnv::put(root(), ".snapshotignore", "*.html\n");  // replaces the defaults, still a root file itself
  TmEnv::put(root(), "orvex_base_config.json", std::string(2 * 1024 * 1024, ' '));  // no size limit
  TmEnv::put(root(), "killcommands.command", "kill");
  TmEnv::put(root(), "notes.md", "not a root file");
  TmEnv::put(root(), "static/big.js", std::string(2 * 1024 * 1024, 'x'));
  TmEnv::put(root(), "static/app.ts", "no ts here");
  TmEnv::put(root(), "static/app.JS", "ok");
  TmEnv::put(root(), "static/.cache/x.js", "hidden folder");
  TmEnv::put(root(), "templates/.hidden.html", "hidden file");
  TmEnv::put(root(), "templates/index.html", "ignored by *.html");
  TmEnv::put(root(), "docs/guide.md", "tracked");
  TmEnv::put(root(), "docs/images/diagram.md", "ignored by a system pattern");
  TmEnv::put(root(), "orvex_html_project_source/source/run.command", "tracked");
  TmEnv::put(root(), "data/site/source/index.js", "never: data/ is no tracked folder");
  ::testing::internal::CaptureStdout();
  const CollectedFiles files = _tm_get_system_files(root());
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(keys(files), (std::vector<std::string>{"orvex_base_config.json", "killcommands.command", ".snapshotignore",
                                                   "static/app.JS", "docs/guide.md",
                                                   "orvex_html_project_source/source/run.command"}));
  EXPECT_EQ(files.files[0].size, 2u * 1024 * 1024);
  EXPECT_EQ(files.ignored, 2) << "templates/index.html and docs/images/diagram.md";
  EXPECT_NE(console.find("Skipping large file: " + (root() / "static/big.js").string() + " (2097152 bytes)"),
            std::string::npos);
  EXPECT_NE(console.find("System snapshot: tracking 6 files (2 ignored)"), std::string::npos);
}

// The three files under the security, keys and tokens folders are refused and counted. leak.js and
// the root file .micro-dot point outside the root and are dropped uncounted. .gitignore links
// inside the root, so it is taken in its root-file place after orvex_base_config.json.
TEST_F(SystemSnapshotTest, SecretsAndLinksOutOfTheDataRootAreNeverTaken) {
  const fs::path outside = TmEnv::put(env.temp.path(), "elsewhere/passwd.txt", "outside text");
  TmEnv::put(root(), "static/app.js", "ok");
  TmEnv::put(root(), "static/security/imgbb.txt", "key");
  TmEnv::put(root(), "templates/keys/deploy.json", "key");
  TmEnv::put(root(), "docs/tokens/dropbox.json", "key");
  fs::create_symlink(outside, root() / "static" / "leak.js");
  fs::create_symlink(outside, root() / ".micro-dot");       // a root file that points out
  TmEnv::put(root(), "orvex_base_config.json", "{}");
  fs::create_symlink(root() / "orvex_base_config.json", root() / ".gitignore");  // points in: taken
  ::testing::internal::CaptureStdout();
  const CollectedFiles files = _tm_get_system_files(root());
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(keys(files), (std::vector<std::string>{"orvex_base_config.json", ".gitignore", "static/app.js"}));
  EXPECT_EQ(files.ignored, 3) << "the three secret files";
}

// With no .snapshotignore, the defaults come first and the nine system patterns follow, so front()
// is the first default and back() the last system pattern.
TEST_F(SystemSnapshotTest, SystemPatternsFollowTheProjectOnes) {
  const std::vector<std::string> patterns = system_ignore_patterns(root());
  ASSERT_EQ(patterns.size(), default_ignore_patterns().size() + 9);
  EXPECT_EQ(patterns.front(), "change_tracking/");
  EXPECT_EQ(patterns.back(), "docs/videos/");
}

// The snapshot's members must appear as id, timestamp, session, files, type, so the type is
// written last. The milestone record likewise starts with id and ends with its type.
TEST_F(SystemSnapshotTest, SnapshotsAndMilestonesCarryTheSystemType) {
  TmEnv::put(root(), "docs/guide.md", "x");
  ::testing::internal::CaptureStdout();
  const SnapshotResult result = take_system_snapshot(env.context, "system");
  ::testing::internal::GetCapturedStdout();
  const fs::path tracking = _tm_system_paths(env.context).change_tracking;
  EXPECT_EQ(tracking, root() / "change_tracking" / "system");
  const Json snapshot = Json::parse(TmEnv::read(_tm_snapshot_file(tracking, result.id)));
  std::vector<std::string> members;
  for (const auto& [key, value] : snapshot.items()) members.push_back(key);
  EXPECT_EQ(members, (std::vector<std::string>{"id", "timestamp", "session", "files", "type"}));
  EXPECT_EQ(snapshot["type"], "system");
  EXPECT_EQ(snapshot["files"]["docs/guide.md"]["content"], "x");
  mark_milestone(tracking, result.id, "l", "n", "system");
  const Json record = _tm_load_milestones(tracking)[0];
  EXPECT_EQ(record.items().begin().key(), "id");
  EXPECT_EQ((--record.end()).key(), "type");
  EXPECT_EQ(record["type"], "system");
}

}  // namespace
}  // namespace orvex::timemachine
