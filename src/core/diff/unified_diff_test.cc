/*
 * Tests check that the unified diff matches difflib line for line, that the line-change counts
 * come out right over a table of text pairs, and that ndiff marks the changed characters of
 * similar lines.
 */
#include "core/diff/unified_diff.h"

#include <gtest/gtest.h>

#include "core/diff/ndiff.h"

namespace orvex::core::diff {
namespace {

// Builds "line from\n" through "line to\n" inclusive; for example, numbered(1, 3) gives three
// lines. The cases use it to make long texts whose changes lie far apart.
std::string numbered(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

TEST(UnifiedDiff, WritesHeadersRangesAndLinesLikeDifflib) {
  EXPECT_EQ(unified_diff({"a\n", "b\n"}, {"a\n", "c\n", "d\n"}, "x.txt", "y.txt", 3, "\n",
                         "2024-01-01", "2024-01-02"),
            (std::vector<std::string>{"--- x.txt\t2024-01-01\n", "+++ y.txt\t2024-01-02\n",
                                      "@@ -1,2 +1,3 @@\n", " a\n", "-b\n", "+c\n", "+d\n"}));
  // With an empty lineterm no header or hunk line gets a line end, and an empty side's range is
  // written as start 0 and length 0.
  EXPECT_EQ(unified_diff({}, {"n1", "n2"}, "", "", 3, ""),
            (std::vector<std::string>{"--- ", "+++ ", "@@ -0,0 +1,2 @@", "+n1", "+n2"}));
  // A one-line range drops its length, so a single removed line is written as "-1" rather than
  // "-1,1".
  EXPECT_EQ(unified_diff({"only"}, {}, "", "", 3, ""),
            (std::vector<std::string>{"--- ", "+++ ", "@@ -1 +0,0 @@", "-only"}));
  EXPECT_TRUE(unified_diff({"same"}, {"same"}).empty());
}

TEST(LineChangeCounts, CountsAddedRemovedAndHunks) {
  struct Case {
    std::string name, before, after;
    LineChangeCounts counts;
  };
  std::string fifty_b = numbered(1, 50);
  fifty_b.replace(fifty_b.find("line 2\n"), 7, "line two\n");
  fifty_b.replace(fifty_b.find("line 40\n"), 8, "line forty\n");
  const std::vector<Case> cases = {
      {"three lines added at the end", numbered(1, 10), numbered(1, 13), {3, 0, 1, 3}},
      {"two far-apart changes", numbered(1, 50), fifty_b, {2, 2, 2, 4}},
      {"line ends only", "a\nb\nc\n", "a\r\nb\r\nc\r\n", {0, 0, 0, 0}},
      {"equal texts", "x\ny", "x\ny", {0, 0, 0, 0}},
      {"both empty", "", "", {0, 0, 0, 0}},
      {"lines looking like headers", "keep\n--gone\nkeep2\n", "keep\n++new\nkeep2\n",
       {0, 0, 1, 0}},
      {"one plus sign is counted", "keep\n-gone\n", "keep\n+new\n", {1, 1, 1, 2}},
      {"from nothing", "", "a\nb\n", {2, 0, 1, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(count_line_changes(c.before, c.after), c.counts) << c.name;
}

TEST(Ndiff, MarksChangedCharactersOfSimilarLines) {
  EXPECT_EQ(ndiff({"one\n", "two\n", "three\n"}, {"ore\n", "tree\n", "emu\n"}),
            (std::vector<std::string>{"- one\n", "?  ^\n", "+ ore\n", "?  ^\n", "- two\n",
                                      "- three\n", "?  -\n", "+ tree\n", "+ emu\n"}));
}

}  // namespace
}  // namespace orvex::core::diff
