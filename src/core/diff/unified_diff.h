#pragma once
// Unified diffs in the exact form of Python's difflib.unified_diff, and the
// line-change counts the time machine derives from them.
#include <string>
#include <string_view>
#include <vector>

namespace orvex::core::diff {

// Each returned element is one diff line. Header and hunk lines end in
// `lineterm`; content lines are "+", "-" or " " followed by the line as given
// (so lines carrying their own ends give a ready-to-join text). Equal inputs
// give no lines at all.
std::vector<std::string> unified_diff(const std::vector<std::string>& a,
                                      const std::vector<std::string>& b,
                                      std::string_view fromfile = "", std::string_view tofile = "",
                                      int n = 3, std::string_view lineterm = "\n",
                                      std::string_view fromfiledate = "",
                                      std::string_view tofiledate = "");

struct LineChangeCounts {
  int added = 0;
  int removed = 0;
  int hunks = 0;
  int changes = 0;  // added + removed
  bool operator==(const LineChangeCounts&) const = default;
};

// Counts from a unified diff (3 lines of context, no line terminators) of the
// two texts split at every line break: each "@@" line is a hunk, each "+" line
// an added line and each "-" line a removed one. Content lines whose diff line
// begins with "+++" or "---" (a text starting with "++" or "--") look like file
// headers to that walk and are not counted.
LineChangeCounts count_line_changes(std::string_view before, std::string_view after);

}  // namespace orvex::core::diff
