/*
 * Builds the rows of a side-by-side table from the ndiff delta of two line lists, in three passes.
 * LineIterator reads the delta with a four-line lookahead and emits half-rows that may carry only
 * one side. Those rows mark changed text as "\0", a key and "\1", and filler rows are added where
 * one side runs longer. pair_lines then zips from-halves with to-halves into full rows. When a
 * context size is given, with_context keeps only changed rows, their neighbours and separators,
 * and side_by_side_rows chains the passes.
 */
#include "core/diff/side_by_side.h"

#include <deque>
#include <string_view>

#include "core/diff/ndiff.h"

namespace orvex::core::diff {
namespace {

using Side = std::optional<SideLine>;

// Reads the delta four lines ahead and pairs "-" lines with "+" lines, adding
// blank lines where one side has more, exactly as the reference's line
// iterator does (the order of the pattern tests matters).
class LineIterator {
 public:
  // The delta is taken by value because step() moves its entries out one at a time.
  explicit LineIterator(std::vector<NdiffLine> delta) : delta_(std::move(delta)) {}
  std::vector<RowPair> run();

 private:
  SideLine make_line(char format_key, int side);
  SideLine peek_line(int side);
  void emit(Side from, Side to, bool changed) {
    out_.push_back({std::move(from), std::move(to), changed ? RowFlag::kChanged : RowFlag::kSame});
  }
  bool step();

  std::vector<NdiffLine> delta_;
  std::size_t next_ = 0;
  // Lookahead window; step() refills it to four entries and pads it with tag 'X' past the end of
  // the delta.
  std::deque<NdiffLine> lines_;
  // Per-side line counters, bumped before use so line numbers start at 1.
  int num_lines_[2] = {0, 0};
  // blanks_pending_ counts to-only rows minus from-only rows since the last flush;
  // blanks_to_yield_ is the filler still to emit, on the to side when below zero and on the from
  // side when above.
  int blanks_pending_ = 0, blanks_to_yield_ = 0;
  Side from_line_, to_line_;  // live across steps, like the reference's locals
  std::vector<RowPair> out_;
};

SideLine LineIterator::make_line(char format_key, int side) {
  const int number = ++num_lines_[side];
  NdiffLine line = std::move(lines_.front());
  lines_.pop_front();
  // Key 0 returns the text unmarked, '?' also takes the guide line that follows, and any other key
  // marks the whole line.
  if (format_key == 0) return {number, std::move(line.text)};
  if (format_key != '?') {
    // An empty line becomes one space so the marked span is never empty; key '-' with "ab" gives
    // "\0-ab\1".
    std::u32string text = line.text.empty() ? std::u32string(U" ") : std::move(line.text);
    return {number, U'\0' + std::u32string(1, format_key) + text + U'\1'};
  }
  // The guide line follows its text line in the window and is consumed with it; its characters
  // line up with offsets in the text.
  const std::u32string markers = std::move(lines_.front().text);
  lines_.pop_front();
  std::u32string& text = line.text;
  // Mark each run of one marker character, last run first so earlier offsets hold.
  for (std::size_t end = markers.size(); end > 0;) {
    char32_t key = markers[end - 1];
    if (key != U'+' && key != U'-' && key != U'^') {
      --end;
      continue;
    }
    std::size_t begin = end;
    while (begin > 0 && markers[begin - 1] == key) --begin;
    // min clamps offsets that lie past the end of a shorter text. For example, text "abcd" with
    // guide "  ^^" gives one run [2, 4) and becomes "ab\0^cd\1".
    text.insert(std::min(end, text.size()), 1, U'\1');
    text.insert(std::min(begin, text.size()), std::u32string{U'\0', key});
    end = begin;
  }
  return {number, std::move(text)};
}

SideLine LineIterator::peek_line(int side) {
  // Takes a number but leaves the line in the window, so the make_line call that follows takes the
  // same text for the to side.
  return {++num_lines_[side], lines_.front().text};
}

std::vector<RowPair> LineIterator::run() {
  // out_ is moved out, so run() yields its rows only once.
  while (step()) {
  }
  return std::move(out_);
}

// One round of the reference loop; false once the delta is exhausted.
bool LineIterator::step() {
  // The 'X' padding lets the pattern tests below always read four tags.
  while (lines_.size() < 4)
    lines_.push_back(next_ < delta_.size() ? std::move(delta_[next_++]) : NdiffLine{'X', {}});
  std::string s;
  // The tests run in order and the first prefix that fits wins, so "-?+?" has to come before
  // "-?+".
  for (const NdiffLine& line : lines_) s += line.tag;
  auto starts = [&](std::string_view prefix) { return s.compare(0, prefix.size(), prefix) == 0; };
  if (starts("X")) {
    // At the end of the delta, all pending filler is flushed below before false is returned.
    blanks_to_yield_ = blanks_pending_;
  } else if (starts("-?+?")) {
    Side from = make_line('?', 0);
    emit(std::move(from), make_line('?', 1), true);
    return true;
  } else if (starts("--++")) {
    // The first of two deletions followed by two insertions is shown alone and counted toward the
    // filler.
    --blanks_pending_;
    emit(make_line('-', 0), std::nullopt, true);
    return true;
  } else if (starts("--?+") || starts("--+") || starts("- ")) {
    // A deletion that cannot be paired yet is held and emitted after the filler, and the - 1
    // counts it.
    from_line_ = make_line('-', 0);
    to_line_.reset();
    blanks_to_yield_ = blanks_pending_ - 1;
    blanks_pending_ = 0;
  } else if (starts("-+?")) {
    // Only the new line has a guide here, so the old line is taken plain.
    Side from = make_line(0, 0);
    emit(std::move(from), make_line('?', 1), true);
    return true;
  } else if (starts("-?+")) {
    Side from = make_line('?', 0);
    emit(std::move(from), make_line(0, 1), true);
    return true;
  } else if (starts("-")) {
    --blanks_pending_;
    emit(make_line('-', 0), std::nullopt, true);
    return true;
  } else if (starts("+--")) {
    // An insertion followed by deletions is shown alone.
    ++blanks_pending_;
    emit(std::nullopt, make_line('+', 1), true);
    return true;
  } else if (starts("+ ") || starts("+-")) {
    from_line_.reset();
    // Mirror of the held deletion: the + 1 counts this insertion.
    to_line_ = make_line('+', 1);
    blanks_to_yield_ = blanks_pending_ + 1;
    blanks_pending_ = 0;
  } else if (starts("+")) {
    ++blanks_pending_;
    emit(std::nullopt, make_line('+', 1), true);
    return true;
  } else if (starts(" ")) {
    // A context line puts the same text on both sides and leaves the row unchanged.
    Side from = peek_line(0);
    emit(std::move(from), make_line(0, 1), false);
    return true;
  }
  // Filler rows carry no number and the text "\n". A surplus of from-only lines gets to-side
  // filler, and a surplus of to-only lines gets from-side filler.
  for (; blanks_to_yield_ < 0; ++blanks_to_yield_) emit(std::nullopt, SideLine{kNoLineNumber, U"\n"}, true);
  for (; blanks_to_yield_ > 0; --blanks_to_yield_) emit(SideLine{kNoLineNumber, U"\n"}, std::nullopt, true);
  if (starts("X")) return false;
  // These are copies, not moves: one of the two is empty, and both stay set until a later step
  // replaces them.
  emit(from_line_, to_line_, true);
  return true;
}

// Pairs the i-th "from" line with the i-th "to" line; the pair is changed when
// either half is. Lines left without a partner at the end are dropped.
std::vector<RowPair> pair_lines(std::vector<RowPair> halves) {
  std::deque<std::pair<SideLine, bool>> from, to;
  std::vector<RowPair> rows;
  std::size_t next = 0;
  while (true) {
    // Refills until both queues hold a line; each half adds at most one line to each queue.
    while (from.empty() || to.empty()) {
      if (next == halves.size()) return rows;
      RowPair& half = halves[next++];
      const bool changed = half.flag == RowFlag::kChanged;
      if (half.from) from.emplace_back(std::move(*half.from), changed);
      if (half.to) to.emplace_back(std::move(*half.to), changed);
    }
    const bool changed = from.front().second || to.front().second;
    rows.push_back({std::move(from.front().first), std::move(to.front().first),
                    changed ? RowFlag::kChanged : RowFlag::kSame});
    from.pop_front();
    to.pop_front();
  }
}

// Keeps only changed rows with `context` rows around them, with a separator
// before each group that does not start at the top.
std::vector<RowPair> with_context(const std::vector<RowPair>& rows, int context) {
  // The ring gets one slot more than the context, so it holds the context rows before a change
  // plus the change itself.
  context += 1;
  std::vector<RowPair> out;
  std::size_t next = 0;
  while (true) {
    std::vector<const RowPair*> ring(context, nullptr);
    int index = 0;
    bool found_diff = false;
    while (!found_diff) {
      if (next == rows.size()) return out;
      ring[index % context] = &rows[next];
      found_diff = rows[next++].flag == RowFlag::kChanged;
      ++index;
    }
    int lines_to_write;
    // Example with context 2 (a ring of 3): a first change at the fifth row makes index 5 > 3. A
    // separator is written, and reading from slot 5 % 3 = 2 gives rows 2, 3 and 4.
    if (index > context) {
      out.push_back({std::nullopt, std::nullopt, RowFlag::kSeparator});
      lines_to_write = context;
    } else {
      lines_to_write = index;
      // The change lies within the first rows, so every row read so far is written, starting from
      // slot 0.
      index = 0;
    }
    for (; lines_to_write; --lines_to_write) out.push_back(*ring[index++ % context]);
    lines_to_write = context - 1;
    while (lines_to_write) {
      if (next == rows.size()) return out;
      const RowPair& row = rows[next++];
      // An unchanged row uses up one line of trailing context, and another change restores the
      // full count.
      lines_to_write = row.flag == RowFlag::kChanged ? context - 1 : lines_to_write - 1;
      out.push_back(row);
    }
  }
}

}  // namespace

std::vector<RowPair> side_by_side_rows(const std::vector<std::u32string>& from,
                                       const std::vector<std::u32string>& to,
                                       std::optional<int> context) {
  // The passes run in order: delta, then half-rows, then paired rows.
  std::vector<RowPair> rows = pair_lines(LineIterator(ndiff_lines(from, to)).run());
  if (!context) return rows;
  return with_context(rows, *context);
}

}  // namespace orvex::core::diff
