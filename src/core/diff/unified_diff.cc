/*
 * Produces unified-diff lines and line-change counts from the grouped opcodes of a LineMatcher.
 * unified_diff writes the two file headers before the first hunk. For each group it then writes an
 * "@@" header built by format_range and the group's lines marked with a space, "-" or "+".
 * Identical inputs give no groups and so an empty result. count_line_changes walks the same kind
 * of groups, with three lines of context, and only counts.
 */
#include "core/diff/unified_diff.h"

#include "core/diff/sequence_matcher.h"
#include "core/diff/split_lines.h"

namespace orvex::core::diff {
namespace {

// "ed" style range: "start,length", or just "start" for one line; an empty
// range names the line before it.
std::string format_range(int start, int stop) {
  // Examples: (3, 4) gives "4", (0, 5) gives "1,5", and the empty range (3, 3) gives "3,0".
  int beginning = start + 1;
  int length = stop - start;
  if (length == 1) return std::to_string(beginning);
  if (!length) --beginning;
  return std::to_string(beginning) + "," + std::to_string(length);
}

std::string header_line(std::string_view mark, std::string_view file, std::string_view date,
                        std::string_view lineterm) {
  std::string line(mark);
  line += file;
  if (!date.empty()) {
    line += '\t';
    line += date;
  }
  line += lineterm;
  return line;
}

void append_lines(std::vector<std::string>& out, char mark, const std::vector<std::string>& lines,
                  int from, int to) {
  // Body lines are copied as given; lineterm is added only to header lines.
  for (int k = from; k < to; ++k) out.push_back(mark + lines[k]);
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::vector<std::string> unified_diff(const std::vector<std::string>& a,
                                      const std::vector<std::string>& b,
                                      std::string_view fromfile, std::string_view tofile, int n,
                                      std::string_view lineterm, std::string_view fromfiledate,
                                      std::string_view tofiledate) {
  std::vector<std::string> out;
  LineMatcher matcher(a, b);
  for (const auto& group : matcher.grouped_opcodes(n)) {
    if (out.empty()) {
      out.push_back(header_line("--- ", fromfile, fromfiledate, lineterm));
      out.push_back(header_line("+++ ", tofile, tofiledate, lineterm));
    }
    // A hunk spans from the first opcode's start to the last opcode's end on each side.
    std::string hunk = "@@ -" + format_range(group.front().i1, group.back().i2) + " +" +
                       format_range(group.front().j1, group.back().j2) + " @@";
    out.push_back(hunk.append(lineterm));
    for (const Opcode& op : group) {
      if (op.tag == OpTag::kEqual) {
        append_lines(out, ' ', a, op.i1, op.i2);
        continue;
      }
      // A replace writes all its removed lines before its added ones.
      if (op.tag != OpTag::kInsert) append_lines(out, '-', a, op.i1, op.i2);
      if (op.tag != OpTag::kDelete) append_lines(out, '+', b, op.j1, op.j2);
    }
  }
  return out;
}

// Walks the grouped opcodes directly: the diff lines the walk would look at
// are exactly "-"/"+" plus a line, so testing the line for "--"/"++" stands in
// for testing the diff line for "---"/"+++".
LineChangeCounts count_line_changes(std::string_view before, std::string_view after) {
  // These are views into before and after, read both by set_seqs and by the prefix tests below.
  const std::vector<std::string_view> a = split_line_views(before);
  const std::vector<std::string_view> b = split_line_views(after);
  LineChangeCounts counts;
  // thread_local gives each thread its own matcher, so concurrent calls never share one.
  thread_local LineMatcher matcher;  // keeps its buffers from one file to the next
  matcher.set_seqs(a, b);
  for (const auto& group : matcher.grouped_opcodes(3)) {
    // Each group counts as one hunk.
    ++counts.hunks;
    for (const Opcode& op : group) {
      if (op.tag == OpTag::kEqual) continue;
      if (op.tag != OpTag::kInsert) {
        for (int i = op.i1; i < op.i2; ++i) counts.removed += starts_with(a[i], "--") ? 0 : 1;
      }
      if (op.tag != OpTag::kDelete) {
        for (int j = op.j1; j < op.j2; ++j) counts.added += starts_with(b[j], "++") ? 0 : 1;
      }
    }
  }
  // changes is the sum of the added and removed lines.
  counts.changes = counts.added + counts.removed;
  return counts;
}

}  // namespace orvex::core::diff
