/*
 * Builds an ndiff-style delta. A LineMatcher first aligns whole lines; equal, deleted and inserted
 * runs are copied out with their tag, and each replaced run goes to fancy_replace. fancy_replace
 * repeatedly picks the most similar pair of lines in the run and writes it with character markers
 * from a CharMatcher. The parts before and after each pair are handled from an explicit stack of
 * Tasks, pushed in reverse so that they pop in line order. ndiff wraps ndiff_lines with UTF-8
 * decoding and encoding.
 */
#include "core/diff/ndiff.h"

#include <algorithm>

#include "core/diff/sequence_matcher.h"
#include "core/utf8.h"

namespace orvex::core::diff {
namespace {

// Blanks and tabs are character junk: they never start a character match, though an existing match
// can grow over them.
bool is_character_junk(char32_t c) { return c == U' ' || c == U'\t'; }

// Marker rows keep the line's own white space under unmarked columns, and lose
// their trailing white space.
std::u32string marker_row(const std::u32string& line, const std::u32string& tags) {
  // A blank tag over a white-space character takes that character, so a tab in the line stays a
  // tab in the marker row and the markers line up after tab expansion. For example, line U"\tab"
  // with tags U"  ^" gives U"\t ^".
  std::u32string row(tags);
  for (std::size_t k = 0; k < row.size() && k < line.size(); ++k) {
    if (row[k] == U' ' && is_unicode_space(line[k])) row[k] = line[k];
  }
  while (!row.empty() && is_unicode_space(row.back())) row.pop_back();
  return row;
}

// Holds `a` and `b` by reference, so both vectors must outlive the Differ. ndiff_lines only uses
// it as a temporary within the call.
class Differ {
 public:
  Differ(const std::vector<std::u32string>& a, const std::vector<std::u32string>& b)
      : a_(a), b_(b) {}
  std::vector<NdiffLine> compare();

 private:
  // One unit of pending work of the replace recursion, run from an explicit
  // stack so that long runs of changed lines cannot exhaust the call stack.
  struct Task {
    bool pair = false;  // emit the pair (alo, blo); otherwise handle the block
    // Only meaningful for a pair task: the two lines are identical and are written once with a ' '
    // tag, with no markers.
    bool equal = false;
    // Half-open ranges [alo, ahi) of `a` and [blo, bhi) of `b`. A pair task uses alo and blo.
    int alo = 0, ahi = 0, blo = 0, bhi = 0;
  };
  void dump(char tag, const std::vector<std::u32string>& x, int lo, int hi);
  void plain_replace(int alo, int ahi, int blo, int bhi);
  void fancy_replace(int alo, int ahi, int blo, int bhi);
  bool split_block(const Task& block, std::vector<Task>& stack);
  void emit_pair(int i, int j);

  const std::vector<std::u32string>& a_;
  const std::vector<std::u32string>& b_;
  // Reused for every rating and marking. split_block sets its `b` side once per `b` line, then
  // varies only the `a` side.
  CharMatcher cruncher_{is_character_junk};
  std::vector<NdiffLine> out_;
};

std::vector<NdiffLine> Differ::compare() {
  LineMatcher matcher(a_, b_);
  for (const Opcode& op : matcher.opcodes()) {
    switch (op.tag) {
      case OpTag::kReplace: fancy_replace(op.i1, op.i2, op.j1, op.j2); break;
      case OpTag::kDelete: dump('-', a_, op.i1, op.i2); break;
      case OpTag::kInsert: dump('+', b_, op.j1, op.j2); break;
      case OpTag::kEqual: dump(' ', a_, op.i1, op.i2); break;
    }
  }
  // The collected lines are handed out by move.
  return std::move(out_);
}

void Differ::dump(char tag, const std::vector<std::u32string>& x, int lo, int hi) {
  for (int k = lo; k < hi; ++k) out_.push_back({tag, x[k]});
}

// When the `b` block is shorter, its '+' lines come first. For example, 3 old lines against 1 new
// line give "+" then "- - -". Equal lengths put '-' first.
void Differ::plain_replace(int alo, int ahi, int blo, int bhi) {
  if (bhi - blo < ahi - alo) {
    dump('+', b_, blo, bhi);
    dump('-', a_, alo, ahi);
  } else {
    dump('-', a_, alo, ahi);
    dump('+', b_, blo, bhi);
  }
}

void Differ::fancy_replace(int alo, int ahi, int blo, int bhi) {
  // The stack starts with the whole replaced block as one unsplit task.
  std::vector<Task> stack{{false, false, alo, ahi, blo, bhi}};
  while (!stack.empty()) {
    // The task is copied rather than referenced, because split_block pushes onto `stack` and could
    // reallocate it under a reference.
    Task task = stack.back();
    stack.pop_back();
    if (task.pair) {
      if (task.equal) {
        out_.push_back({' ', a_[task.alo]});
      } else {
        emit_pair(task.alo, task.blo);
      }
    } else if (task.alo < task.ahi && task.blo < task.bhi) {
      if (!split_block(task, stack)) plain_replace(task.alo, task.ahi, task.blo, task.bhi);
    } else if (task.alo < task.ahi) {
      dump('-', a_, task.alo, task.ahi);
    } else {
      // This branch also takes a block empty on both sides, where dump writes nothing.
      dump('+', b_, task.blo, task.bhi);
    }
  }
}

// Finds the most similar pair of lines (ratio above 0.74, first best wins; an
// identical pair only when no line is similar enough) and schedules the part
// before it, the pair and the part after it. False when there is no pair.
bool Differ::split_block(const Task& block, std::vector<Task>& stack) {
  // A candidate must exceed 0.74 to be recorded, but the winner must still reach the 0.75 cutoff.
  // A best ratio of 0.745 therefore falls back to an identical pair, or to no split.
  double best_ratio = 0.74;
  const double cutoff = 0.75;
  int best_i = -1, best_j = -1, eqi = -1, eqj = -1;
  for (int j = block.blo; j < block.bhi; ++j) {
    cruncher_.set_seq2(b_[j]);
    const long lb = static_cast<long>(b_[j].size());
    for (int i = block.alo; i < block.ahi; ++i) {
      // Identical lines are not rated. The first identical pair met, scanning `b` then `a`, is
      // kept as the fallback.
      if (a_[i] == b_[j]) {
        if (eqi < 0) eqi = i, eqj = j;
        continue;
      }
      const long la = static_cast<long>(a_[i].size());
      // This upper bound needs only the two lengths. With lengths 2 and 10 it is 4/12 ≈ 0.33, so
      // that pair is skipped without running the matcher.
      if (calculate_ratio(std::min(la, lb), la + lb) <= best_ratio) continue;
      cruncher_.set_seq1(a_[i]);
      // The cheaper bound is checked first. The second ratio() call reuses the cached matching
      // blocks, so it only sums them. The strict ">" keeps the first of equally good pairs.
      if (cruncher_.quick_ratio() > best_ratio && cruncher_.ratio() > best_ratio) {
        best_ratio = cruncher_.ratio();
        best_i = i, best_j = j;
      }
    }
  }
  bool equal = false;
  if (best_ratio < cutoff) {
    if (eqi < 0) return false;
    best_i = eqi, best_j = eqj, equal = true;
  }
  // The tasks are pushed in reverse, so the part before the pair pops first, then the pair, then
  // the part after, and the output stays in line order.
  stack.push_back({false, false, best_i + 1, block.ahi, best_j + 1, block.bhi});
  stack.push_back({true, equal, best_i, best_i + 1, best_j, best_j + 1});
  stack.push_back({false, false, block.alo, best_i, block.blo, best_j});
  return true;
}

void Differ::emit_pair(int i, int j) {
  const std::u32string& aline = a_[i];
  const std::u32string& bline = b_[j];
  // This overwrites both sides of cruncher_. That is harmless, because split_block sets the `b`
  // side again before rating.
  cruncher_.set_seqs(aline, bline);
  std::u32string atags, btags;
  // Replaced characters get '^' on both rows, deleted ones '-' on the old row, inserted ones '+'
  // on the new row, and equal ones a blank. For example, "abcd" against "abXd" gives "  ^ ",
  // trimmed to "  ^".
  for (const Opcode& op : cruncher_.opcodes()) {
    const std::size_t la = op.i2 - op.i1, lb = op.j2 - op.j1;
    switch (op.tag) {
      case OpTag::kReplace: atags.append(la, U'^'), btags.append(lb, U'^'); break;
      case OpTag::kDelete: atags.append(la, U'-'); break;
      case OpTag::kInsert: btags.append(lb, U'+'); break;
      case OpTag::kEqual: atags.append(la, U' '), btags.append(lb, U' '); break;
    }
  }
  atags = marker_row(aline, atags);
  btags = marker_row(bline, btags);
  out_.push_back({'-', aline});
  // A side can end up with no markers. For "ab" against "abc", only the new line gets a '?' row ("
  // +").
  if (!atags.empty()) out_.push_back({'?', atags});
  out_.push_back({'+', bline});
  if (!btags.empty()) out_.push_back({'?', btags});
}

}  // namespace

std::vector<NdiffLine> ndiff_lines(const std::vector<std::u32string>& a,
                                   const std::vector<std::u32string>& b) {
  return Differ(a, b).compare();
}

std::vector<std::string> ndiff(const std::vector<std::string>& a,
                               const std::vector<std::string>& b) {
  // Decoding first makes the markers count code points, not bytes.
  std::vector<std::u32string> ua, ub;
  for (const auto& line : a) ua.push_back(utf8_to_u32(line));
  for (const auto& line : b) ub.push_back(utf8_to_u32(line));
  std::vector<std::string> out;
  for (const NdiffLine& line : ndiff_lines(ua, ub)) {
    std::string text(1, line.tag);
    text += ' ';
    text += u32_to_utf8(line.text);
    // Only '?' rows end with a newline. The other rows stay bare, because the input lines carry no
    // line ends.
    if (line.tag == '?') text += '\n';
    out.push_back(std::move(text));
  }
  return out;
}

}  // namespace orvex::core::diff
