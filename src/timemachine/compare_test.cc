/*
 * Tests the two comparison entry points. The first test builds whole-file SnapshotDocs in memory
 * and checks the sorted path lists and the line counts per file. The second writes snapshots into
 * a temporary tracking folder and checks the refusals, the choice of the last two and the JSON
 * answer.
 */
#include "timemachine/compare.h"

#include <gtest/gtest.h>

#include "http/http_error.h"
#include "timemachine/snapshot_ops.h"
#include "timemachine/test_support.h"

namespace orvex::timemachine {
namespace {

using testing::TmEnv;

std::string numbered(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

// The hash is the JSON text of the content, so equal contents get equal hashes, and any
// difference, even in line ends, marks a file modified.
SnapshotDoc doc(const Json& files) {
  Json entries = Json::object();
  for (const auto& [path, content] : files.items()) {
    entries[path] = {{"hash", core::Json(content).dump()}, {"content", content}};
  }
  SnapshotDoc out;
  EXPECT_TRUE(out.parse(Json{{"id", "x"}, {"files", entries}}.dump()));
  return out;
}

TEST(CompareSnapshots, SortedFileSetsAndLineCountsPerModifiedFile) {
  std::string fifty = numbered(1, 50);
  std::string fifty_changed = fifty;
  fifty_changed.replace(fifty_changed.find("line 2\n"), 7, "LINE 2\n");
  fifty_changed.replace(fifty_changed.find("line 40\n"), 8, "LINE 40\n");
  const SnapshotDoc before = doc({{"b/same.txt", "same"}, {"gone.txt", "x"}, {"ten.txt", numbered(1, 10)},
                                  {"fifty.txt", fifty}, {"crlf.txt", "a\nb\n"}, {"signs.txt", "keep\n--old\n"}});
  const SnapshotDoc after = doc({{"b/same.txt", "same"}, {"z.txt", "new"}, {"a.txt", "new"},
                                 {"ten.txt", numbered(1, 13)}, {"fifty.txt", fifty_changed},
                                 {"crlf.txt", "a\r\nb\r\n"}, {"signs.txt", "keep\n++new\n"}});
  const Comparison c = compare_snapshots(before, after);
  EXPECT_EQ(c.added, (std::vector<std::string>{"a.txt", "z.txt"}));
  EXPECT_EQ(c.removed, (std::vector<std::string>{"gone.txt"}));
  EXPECT_EQ(c.modified, (std::vector<std::string>{"crlf.txt", "fifty.txt", "signs.txt", "ten.txt"}));
  using Counts = core::diff::LineChangeCounts;
  ASSERT_EQ(c.details.size(), 4u);
  // crlf.txt differs only in line ends, so it is modified by hash yet counts no changed lines.
  EXPECT_EQ(c.details[0].counts, (Counts{0, 0, 0, 0})) << "only the line ends changed";
  EXPECT_EQ(c.details[1].counts, (Counts{2, 2, 2, 4})) << "two changes far apart: two hunks";
  EXPECT_EQ(c.details[2].counts, (Counts{0, 0, 1, 0})) << "'++' and '--' lines look like headers";
  // ten.txt grows from 10 to 13 lines: three lines appended in one hunk, none removed.
  EXPECT_EQ(c.details[3].counts, (Counts{3, 0, 1, 3}));
}

TEST(LoadLastTwo, NeedsTwoListedSnapshotsNamedAfterTheirIds) {
  TmEnv env;
  const fs::path t = env.tracking("site");
  fs::create_directories(t);
  const auto refused = [&] {
    try {
      load_last_two(t);
    } catch (const http::Refusal& r) {
      return std::to_string(r.status()) + " " + r.what();
    }
    return std::string("none");
  };
  EXPECT_EQ(refused(), "400 Need at least two snapshots");
  TmEnv::snapshot(t, "one", "2025-01-01", {{"a", "1"}});
  // One listed snapshot is still refused; a second is needed before anything is compared.
  EXPECT_EQ(refused(), "400 Need at least two snapshots");
  TmEnv::snapshot(t, "two", "2025-01-02", {{"a", "2"}});
  // An older snapshot marked as a milestone must not displace "one" and "two" as the last two.
  TmEnv::snapshot(t, "old", "2024-01-01", {});
  mark_milestone(t, "old", "", "");
  const LastTwo last = load_last_two(t);
  EXPECT_EQ(last.before_id, "one");
  EXPECT_EQ(last.after_id, "two");
  const Json answer = comparison_json(last, compare_snapshots(last.before, last.after));
  EXPECT_EQ(answer, Json::parse(R"({"success": true, "before": "one", "after": "two", "added": [], "removed": [],
    "modified": ["a"], "modified_details": [{"path": "a", "added": 1, "removed": 1, "hunks": 1, "changes": 2}]})"));
  // Its timestamp makes this file the newest listed, and its file is not named after its id
  // "elsewhere", so loading must fail with 404.
  TmEnv::put(t, "renamed.json", R"({"id": "elsewhere", "timestamp": "2026", "files": {}})");
  try {
    load_last_two(t);
    ADD_FAILURE() << "a listed snapshot whose file is named otherwise must fail";
  } catch (const http::HttpError& error) {
    EXPECT_EQ(error.status(), 404);
  }
}

}  // namespace
}  // namespace orvex::timemachine
