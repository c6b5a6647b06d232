/*
 * Checks split_lines and split_lines_keep_ends against expected line lists for each break kind,
 * for empty and trailing-break texts, and for bytes that resemble breaks but are not.
 */
#include "core/diff/split_lines.h"

#include <gtest/gtest.h>

namespace orvex::core::diff {
namespace {

struct SplitCase {
  std::string text;
  std::vector<std::string> lines;
  std::vector<std::string> with_ends;
};

TEST(SplitLines, FollowsTheLineBreaksOfStrSplitlines) {
  // "\n" followed by "\r" is two breaks and gives an empty middle line, while "\r\n" is one break.
  // A lone 0x85 byte is not NEL without its 0xC2 lead byte.
  const std::vector<SplitCase> cases = {
      {"", {}, {}},
      {"a", {"a"}, {"a"}},
      {"a\n", {"a"}, {"a\n"}},
      {"\n\n", {"", ""}, {"\n", "\n"}},
      {"a\r\nb\rc\n", {"a", "b", "c"}, {"a\r\n", "b\r", "c\n"}},
      {"a\n\rb", {"a", "", "b"}, {"a\n", "\r", "b"}},
      {"v\vf\fx\x1cy\x1dz\x1ew", {"v", "f", "x", "y", "z", "w"},
       {"v\v", "f\f", "x\x1c", "y\x1d", "z\x1e", "w"}},
      {"nel\xC2\x85ls\xE2\x80\xA8ps\xE2\x80\xA9" "end", {"nel", "ls", "ps", "end"},
       {"nel\xC2\x85", "ls\xE2\x80\xA8", "ps\xE2\x80\xA9", "end"}},
      // Not breaks: the unit separator, a stray NEL byte, U+2027.
      {"a\x1f" "b\x85" "c\xE2\x80\xA7", {"a\x1f" "b\x85" "c\xE2\x80\xA7"},
       {"a\x1f" "b\x85" "c\xE2\x80\xA7"}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(split_lines(c.text), c.lines) << c.text;
    EXPECT_EQ(split_lines_keep_ends(c.text), c.with_ends) << c.text;
  }
}

}  // namespace
}  // namespace orvex::core::diff
