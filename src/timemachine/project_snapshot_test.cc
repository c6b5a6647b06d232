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
  Json take(const std::string& label = "ui") {
    const SnapshotResult result = take_project_snapshot(env.context, "site", label);
    last = result;
    return Json::parse(TmEnv::read(_tm_snapshot_file(env.tracking("site"), result.id)));
  }
  TmEnv env;
  SnapshotResult last;
};

TEST_F(ProjectSnapshotTest, TracksByExtensionIgnoreRulesAndSize) {
  TmEnv::put(source(), "index.html", "<p>hi</p>\n");
  TmEnv::put(source(), "app/HELLO.JS", "x");
  TmEnv::put(source(), "app/run.sh", "echo");                        // not tracked, not counted
  TmEnv::put(source(), "node_modules/lib/index.js", "lib");          // anchored pattern: tracked
  TmEnv::put(source(), "config/keys/deploy.json", "{}");             // ignored
  TmEnv::put(source(), "debug.log", "x");                            // not a tracked extension
  TmEnv::put(source(), "notes.tmp.txt", "x");
  TmEnv::put(source(), "bad\xffname.txt", "a name no JSON text can hold");
  TmEnv::put(source(), "exact.txt", std::string(kMaxTrackedBytes, 'a'));
  TmEnv::put(source(), "over.txt", std::string(kMaxTrackedBytes + 1, 'a'));
  ::testing::internal::CaptureStdout();
  const Json snapshot = take();
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("Skipping large file: " + (source() / "over.txt").string() + " (1048577 bytes)"),
            std::string::npos);
  std::vector<std::string> keys;
  for (const auto& [key, entry] : snapshot["files"].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"source/app/HELLO.JS", "source/exact.txt", "source/index.html",
                                            "source/node_modules/lib/index.js", "source/notes.tmp.txt"}));
  EXPECT_EQ(last.files_tracked, 5u);
  EXPECT_EQ(last.files_ignored, 1) << "only the keys file; the oversized one is not counted";
}

TEST_F(ProjectSnapshotTest, EntriesHoldCharactersLinesDigestAndDroppedBytes) {
  TmEnv::put(source(), "bad.txt", "ab\xff" "c");
  TmEnv::put(source(), "two.md", "one\ntwo\n");
  TmEnv::put(source(), "empty.css", "");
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
  TmEnv::put(source(), "a.json", "{\"k\": \"\xc3\xa9\\t\"}\n\t\x01");
  const Json snapshot = take("before-edit");
  const std::string text = TmEnv::read(_tm_snapshot_file(env.tracking("site"), last.id));
  EXPECT_EQ(text, core::dump_json(snapshot));
  std::vector<std::string> members;
  for (const auto& [key, value] : snapshot.items()) members.push_back(key);
  EXPECT_EQ(members, (std::vector<std::string>{"id", "timestamp", "session", "files"}));
  EXPECT_EQ(snapshot["session"], "before-edit");
  EXPECT_EQ(snapshot["id"].get<std::string>().rfind("before-edit_", 0), 0u);
  EXPECT_EQ(snapshot["id"].get<std::string>().size(), std::string("before-edit_20250131_140509").size());
  std::vector<std::string> entry;
  for (const auto& [key, value] : snapshot["files"]["source/a.json"].items()) entry.push_back(key);
  EXPECT_EQ(entry, (std::vector<std::string>{"hash", "size", "lines", "content"}));
}

TEST_F(ProjectSnapshotTest, EmptyOrMissingSourceGivesAnEmptySnapshot) {
  fs::remove_all(source());
  const Json snapshot = take();
  EXPECT_EQ(snapshot["files"], Json::object());
  EXPECT_EQ(last.files_tracked, 0u);
}

TEST(SnapshotLabel, SeparatorsAreRefused) {
  EXPECT_TRUE(is_valid_label("ui"));
  EXPECT_TRUE(is_valid_label("my label.v2"));
  for (const std::string& bad : std::vector<std::string>{"a/b", "a\\b", "../x", std::string("a\0b", 3), "\xff"}) {
    EXPECT_FALSE(is_valid_label(bad)) << bad;
  }
}

}  // namespace
}  // namespace orvex::timemachine
