/*
 * Tests taking a project snapshot in a temporary environment: which files are admitted, how each
 * entry is written, the file's exact form, missing sources, secrets and links, unique identifiers,
 * and label checks. The fixture creates the project "site" with a source directory. take()
 * snapshots it, keeps the returned result in `last`, and parses the file actually written under
 * the returned identifier, so each test checks the stored text and not only the result.
 */
#include "timemachine/project_snapshot.h"

#include <gtest/gtest.h>

#include "timemachine/test_support.h"

namespace orvex::timemachine {
namespace {

using testing::TmEnv;

class ProjectSnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(env.project("site") / "source"); }
  fs::path source() const { return env.project("site") / "source"; }
  // The label defaults to "ui"; the parse throws if the written file is not valid JSON.
  Json take(const std::string& label = "ui") {
    const SnapshotResult result = take_project_snapshot(env.context, "site", label);
    last = result;
    return Json::parse(TmEnv::read(_tm_snapshot_file(env.tracking("site"), result.id)));
  }
  TmEnv env;
  SnapshotResult last;
};

// Only the five expected keys may appear. The name holding a byte that is not UTF-8 is neither
// among them nor counted as ignored. The only counted file is the one under config/keys, and the
// files of other extensions are not counted.
TEST_F(ProjectSnapshotTest, TracksByExtensionIgnoreRulesAndSize) {
  TmEnv::put(source(), "index.html", "<p>hi</p>\n");
  TmEnv::put(source(), "app/HELLO.JS", "x");
  TmEnv::put(source(), "app/run.sh", "echo");                        // not tracked, not counted
  TmEnv::put(source(), "node_modules/lib/index.js", "lib");          // anchored pattern: tracked
  TmEnv::put(source(), "config/keys/deploy.json", "{}");             // ignored
  TmEnv::put(source(), "debug.log", "x");                            // not a tracked extension
  TmEnv::put(source(), "notes.tmp.txt", "x");
  TmEnv::put(source(), "bad\xffname.txt", "a name no JSON text can hold");
  // The two files sit on either side of the size limit: the one of exactly kMaxTrackedBytes is
  // kept, and the one a byte longer is skipped and printed.
  TmEnv::put(source(), "exact.txt", std::string(kMaxTrackedBytes, 'a'));
  TmEnv::put(source(), "over.txt", std::string(kMaxTrackedBytes + 1, 'a'));
  ::testing::internal::CaptureStdout();
  const Json snapshot = take();
  const std::string console = ::testing::internal::GetCapturedStdout();
  // The console line names the full path and the byte count, here 1048577, one more than the
  // limit.
  EXPECT_NE(console.find("Skipping large file: " + (source() / "over.txt").string() + " (1048577 bytes)"),
            std::string::npos);
  std::vector<std::string> keys;
  for (const auto& [key, entry] : snapshot["files"].items()) keys.push_back(key);
  // The expected keys are listed in byte order of their paths.
  EXPECT_EQ(keys, (std::vector<std::string>{"source/app/HELLO.JS", "source/exact.txt", "source/index.html",
                                            "source/node_modules/lib/index.js", "source/notes.tmp.txt"}));
  EXPECT_EQ(last.files_tracked, 5u);
  EXPECT_EQ(last.files_ignored, 1) << "only the keys file; the oversized one is not counted";
}

// Checks each entry's members: the invalid byte of bad.txt is dropped, leaving the three
// characters "abc". "one\ntwo\n" counts 3 lines and an empty file 1, one more than its newlines.
TEST_F(ProjectSnapshotTest, EntriesHoldCharactersLinesDigestAndDroppedBytes) {
  TmEnv::put(source(), "bad.txt", "ab\xff" "c");
  TmEnv::put(source(), "two.md", "one\ntwo\n");
  TmEnv::put(source(), "empty.css", "");
  // The text of utf.txt is 7 bytes but 6 characters: c, a, f, the two-byte é, CR and LF. The
  // expected size is 6, and the content keeps the CR.
  TmEnv::put(source(), "utf.txt", "caf\xc3\xa9\r\n");
  const Json files = take()["files"];
  EXPECT_EQ(files["source/bad.txt"], Json::parse(R"({"hash": "900150983cd24fb0d6963f7d28e17f72",
                                                     "size": 3, "lines": 1, "content": "abc"})"));
  EXPECT_EQ(files["source/two.md"]["lines"], 3);
  EXPECT_EQ(files["source/empty.css"]["lines"], 1);
  EXPECT_EQ(files["source/empty.css"]["size"], 0);
  EXPECT_EQ(files["source/utf.txt"]["size"], 6) << "characters, not bytes; the CR is kept";
  EXPECT_EQ(files["source/utf.txt"]["content"], "caf\xc3\xa9\r\n");
}

TEST_F(ProjectSnapshotTest, FileIsTheGeneralWritersFormWithMembersInOrder) {
  // The text holds a two-byte UTF-8 character, a literal backslash-t, a tab and a 0x01 control
  // byte, so the snapshot writer's escaping must match core::dump_json byte for byte.
  TmEnv::put(source(), "a.json", "{\"k\": \"\xc3\xa9\\t\"}\n\t\x01");
  const Json snapshot = take("before-edit");
  const std::string text = TmEnv::read(_tm_snapshot_file(env.tracking("site"), last.id));
  EXPECT_EQ(text, core::dump_json(snapshot));
  std::vector<std::string> members;
  for (const auto& [key, value] : snapshot.items()) members.push_back(key);
  EXPECT_EQ(members, (std::vector<std::string>{"id", "timestamp", "session", "files"}));
  EXPECT_EQ(snapshot["session"], "before-edit");
  EXPECT_EQ(snapshot["id"].get<std::string>().rfind("before-edit_", 0), 0u);
  // The identifier is the label, an underscore and a fixed-length time part; its length is
  // compared with a sample of that form.
  EXPECT_EQ(snapshot["id"].get<std::string>().size(), std::string("before-edit_20250131_140509").size());
  std::vector<std::string> entry;
  for (const auto& [key, value] : snapshot["files"]["source/a.json"].items()) entry.push_back(key);
  EXPECT_EQ(entry, (std::vector<std::string>{"hash", "size", "lines", "content"}));
}

// Only the source directory is removed; the project directory remains, and the snapshot is still
// written with an empty "files" object.
TEST_F(ProjectSnapshotTest, EmptyOrMissingSourceGivesAnEmptySnapshot) {
  fs::remove_all(source());
  const Json snapshot = take();
  EXPECT_EQ(snapshot["files"], Json::object());
  EXPECT_EQ(last.files_tracked, 0u);
}

// The admitted keys are the two real files and alias.html, a link to a file inside the tree. The
// five secret files under the source directory are counted as ignored. The links that lead outside
// the source tree (leak.txt, key-link.txt and the outside-dir directory) are neither taken nor
// counted. keys/id_rsa.txt lies outside the source directory and is never walked.
TEST_F(ProjectSnapshotTest, SecretsAndLinksOutOfTheTreeAreNeverTaken) {
  // A .snapshotignore that replaces the default list removes none of the secret rules.
  TmEnv::put(env.context.data_root, ".snapshotignore", "*.md\n");
  const fs::path outside = TmEnv::put(env.temp.path(), "elsewhere/secret.txt", "outside text");
  TmEnv::put(env.project("site"), "keys/id_rsa.txt", "project key");
  TmEnv::put(source(), "security/imgbb.json", "key one");
  TmEnv::put(source(), ".orvex/security/gitlab_service.json", "key two");
  TmEnv::put(source(), "config/keys/deploy.json", "key three");
  TmEnv::put(source(), "tokens/dropbox.json", "key four");
  TmEnv::put(source(), "orvex_blotter.json", "{\"edit_token\": \"t\"}");
  TmEnv::put(source(), "src/App.jsx", "export default () => null;\n");
  TmEnv::put(source(), "index.html", "<h1>in</h1>");
  fs::create_symlink(outside, source() / "leak.txt");
  fs::create_symlink(env.project("site") / "keys" / "id_rsa.txt", source() / "key-link.txt");
  fs::create_symlink(source() / "index.html", source() / "alias.html");
  fs::create_symlink(env.temp.path() / "elsewhere", source() / "outside-dir");

  const Json snapshot = take();
  std::vector<std::string> keys;
  for (const auto& [key, entry] : snapshot["files"].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"source/alias.html", "source/index.html", "source/src/App.jsx"}));
  EXPECT_EQ(snapshot["files"]["source/alias.html"]["content"], "<h1>in</h1>") << "a link inside the tree is fine";
  EXPECT_EQ(last.files_ignored, 5) << "the five secret files count as left out";
}

// Two snapshots with the same label, taken within the same second, must get distinct identifiers,
// and the second must not overwrite the first file.
TEST_F(ProjectSnapshotTest, SnapshotsOfTheSameSecondNeverReplaceEachOther) {
  TmEnv::put(source(), "index.html", "first");
  const SnapshotResult first = take_project_snapshot(env.context, "site", "same");
  TmEnv::put(source(), "index.html", "second");
  const SnapshotResult second = take_project_snapshot(env.context, "site", "same");
  ASSERT_NE(first.id, second.id);
  const Json one = Json::parse(TmEnv::read(_tm_snapshot_file(env.tracking("site"), first.id)));
  const Json two = Json::parse(TmEnv::read(_tm_snapshot_file(env.tracking("site"), second.id)));
  EXPECT_EQ(one["files"]["source/index.html"]["content"], "first");
  EXPECT_EQ(two["files"]["source/index.html"]["content"], "second");
  EXPECT_EQ(two["id"], second.id);
}

// All three writes use the same `when`, so each later identifier moves one second further on.
// write_new_snapshot also sets header.id to the identifier it chose.
TEST(WriteNewSnapshot, TakesTheNextFreeSecondAndKeepsTheFormat) {
  testing::TempDir dir;
  const auto when = std::chrono::system_clock::now();
  std::vector<std::string> ids;
  for (const char* text : {"a", "b", "c"}) {
    SnapshotHeader header;
    header.timestamp = "2025-01-31T14:05:09.5";
    header.session = "ui";
    ids.push_back(write_new_snapshot(dir.path(), header, {tracked_file("source/x.txt", text)}, when));
    EXPECT_EQ(header.id, ids.back());
  }
  EXPECT_EQ(ids[0], snapshot_id("ui", when));
  EXPECT_EQ(ids[1], snapshot_id("ui", when + std::chrono::seconds(1)));
  EXPECT_EQ(ids[2], snapshot_id("ui", when + std::chrono::seconds(2)));
  EXPECT_EQ(Json::parse(TmEnv::read(_tm_snapshot_file(dir.path(), ids[0])))["files"]["source/x.txt"]["content"], "a");
  std::size_t entries = 0;
  // Only names not starting with '.' are counted, so the check is that exactly the three snapshot
  // files are visible.
  for (const auto& entry : fs::directory_iterator(dir.path())) entries += entry.path().filename().string()[0] != '.';
  EXPECT_EQ(entries, 3u) << "no temporary is left behind";
}

// The empty label and one of exactly kMaxLabelBytes bytes are accepted. Each bad label must give a
// message that starts "Invalid label: " and names its own reason. ".." fails as beginning with
// '.', since it holds no separator.
TEST(SnapshotLabel, OnlyPlainFileNamePartsAreAccepted) {
  for (const std::string& good : {std::string("ui"), std::string("my label.v2"), std::string(""),
                                  std::string(kMaxLabelBytes, 'a'), std::string("caf\xc3\xa9")}) {
    EXPECT_EQ(label_problem(good), std::nullopt) << good;
  }
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"a/b", "cannot contain"},      {"a\\b", "cannot contain"},   {"../x", "cannot contain"},
      {std::string("a\0b", 3), "NUL"}, {"\xff", "UTF-8"},            {".x", "begin with '.'"},
      {"..", "begin with '.'"},       {"REPORT_x", "REPORT_"},      {std::string(kMaxLabelBytes + 1, 'a'), "at most 200"},
      {std::string(300, 'a'), "at most 200"}};
  for (const auto& [label, reason] : bad) {
    const auto problem = label_problem(label);
    ASSERT_TRUE(problem) << label;
    EXPECT_NE(problem->find(reason), std::string::npos) << *problem;
    EXPECT_EQ(problem->rfind("Invalid label: ", 0), 0u);
  }
}

}  // namespace
}  // namespace orvex::timemachine
