#pragma once
// The row model of the side-by-side table: the delta of two line lists turned
// into aligned pairs of (line number, text), as Python's difflib._mdiff yields
// them. Changed characters are bracketed in the text by "\0" plus one of
// '+', '-', '^' and a closing "\1"; the table builder turns those into spans.
#include <optional>
#include <string>
#include <vector>

namespace orvex::core::diff {

// Line numbers start at 1; the two special values stand for the reference's
// textual "numbers": an empty one (filler rows) and ">" (wrapped continuation).
constexpr int kNoLineNumber = -1;
constexpr int kContinuationMark = -2;

struct SideLine {
  int number = kNoLineNumber;
  std::u32string text;
};

enum class RowFlag : char { kSame, kChanged, kSeparator };

struct RowPair {
  std::optional<SideLine> from, to;  // both absent on separator rows
  RowFlag flag = RowFlag::kSame;
};

// `context` absent: every line; otherwise only changes with that many lines of
// context around them, groups parted by separator rows.
std::vector<RowPair> side_by_side_rows(const std::vector<std::u32string>& from,
                                       const std::vector<std::u32string>& to,
                                       std::optional<int> context);

}  // namespace orvex::core::diff
