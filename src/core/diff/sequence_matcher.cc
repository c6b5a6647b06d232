/*
 * Implements sequence matching on dense integer ids. IdMatcher finds matching blocks by taking the
 * longest match in a range and queuing the ranges on either side of it. From those blocks it
 * derives opcodes, grouped opcodes and three ratios, all computed lazily and cached until a
 * sequence is set again. LineMatcher and CharMatcher number the lines or code points by b's
 * contents, giving elements of a that are absent from b the id -1, then pass both id sequences on.
 * Setting b rebuilds the position index and renumbers a; setting a only clears the results, so a's
 * ids must follow b's numbering.
 */
#include "core/diff/sequence_matcher.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "core/utf8.h"

namespace orvex::core::diff {

std::string_view tag_name(OpTag tag) {
  switch (tag) {
    case OpTag::kReplace: return "replace";
    case OpTag::kDelete: return "delete";
    case OpTag::kInsert: return "insert";
    case OpTag::kEqual: return "equal";
  }
  // Reached only for a value outside the four enumerators.
  return "equal";
}

// Computes 2·M/T, for example 2·3/8 = 0.75. When T is zero the result is 1.0, so two empty
// sequences count as identical.
double calculate_ratio(long matches, long length) {
  if (length) return 2.0 * static_cast<double>(matches) / static_cast<double>(length);
  return 1.0;
}

void IdMatcher::reset_results() {
  have_blocks_ = have_opcodes_ = false;
  blocks_.clear();
  opcodes_.clear();
}

// `junk` is either empty, meaning no junk, or holds one flag per id. After this call, any earlier
// results are void.
void IdMatcher::set_b(std::span<const int> b, int id_count, std::span<const char> junk,
                      bool autojunk) {
  b_.assign(b.begin(), b.end());
  id_count_ = id_count;
  junk_.assign(junk.begin(), junk.end());
  // Missing flags are padded with zeros so every id has one, while an empty vector stays empty.
  if (!junk_.empty()) junk_.resize(id_count, 0);
  build_b2j(autojunk);
  // The run rows get |b| + 1 slots, because slot j + 1 holds the run that ends at b[j].
  for (auto& row : runs_) row.assign(b_.size() + 1, RunLength{});
  stamp_ = 0;
  // `seen_` is scratch space for quick_ratio and must start at zero for every id.
  seen_.assign(id_count, 0);
  reset_results();
}

void IdMatcher::set_a(std::span<const int> a) {
  a_.assign(a.begin(), a.end());
  reset_results();
}

// b2j keeps, per id, the ascending positions where it occurs in b. Junk ids and
// (for b of 200 or more elements) ids occurring more than len/100 + 1 times are
// left out, so they never start a match.
void IdMatcher::build_b2j(bool autojunk) {
  // Counts every occurrence, junk and popular ids included; quick_ratio uses these counts.
  full_count_.assign(id_count_, 0);
  for (int id : b_) ++full_count_[id];
  const int n = static_cast<int>(b_.size());
  // With n = 250, ntest is 3, so an id seen 4 or more times counts as popular.
  const int ntest = n / 100 + 1;
  b2j_start_.assign(id_count_ + 1, 0);
  for (int id = 0; id < id_count_; ++id) {
    bool junk = !junk_.empty() && junk_[id];
    bool popular = autojunk && n >= 200 && full_count_[id] > ntest;
    // Prefix sums over the kept counts. An excluded id gets an empty range, so it has no start
    // positions.
    b2j_start_[id + 1] = b2j_start_[id] + (junk || popular ? 0 : full_count_[id]);
  }
  b2j_pos_.assign(b2j_start_[id_count_], 0);
  fill_.assign(b2j_start_.begin(), b2j_start_.end() - 1);
  for (int j = 0; j < n; ++j) {
    int id = b_[j];
    // Positions are written in ascending j order, which the lower_bound search in
    // find_longest_match relies on. Excluded ids have no room in their range and are skipped.
    if (fill_[id] < b2j_start_[id + 1]) b2j_pos_[fill_[id]++] = j;
  }
}

// Dynamic programming over two alternating rows. A stamp marks which row of a wrote each slot, so
// the rows never need clearing between rows or calls. Ties keep the first longest run found, which
// is the one that starts earliest in a, then in b.
Match IdMatcher::find_longest_match(int alo, int ahi, int blo, int bhi) {
  Match best{alo, blo, 0};
  // One call uses at most ahi − alo + 1 stamps. If that could wrap the counter, the rows are
  // cleared and stamping restarts from 0.
  if (stamp_ > UINT32_MAX - static_cast<std::uint32_t>(ahi - alo) - 2) {
    for (auto& row : runs_) std::fill(row.begin(), row.end(), RunLength{});
    stamp_ = 0;
  }
  ++stamp_;  // a gap, so rows of an earlier call never pass for the previous row
  for (int i = alo; i < ahi; ++i) {
    const std::uint32_t row = ++stamp_;
    const int id = a_[i];
    // An id absent from b still takes a stamp, so runs from the row before it cannot carry across
    // it.
    if (id < 0) continue;
    RunLength* cur = runs_[row & 1].data();
    const RunLength* prev = runs_[(row - 1) & 1].data();
    const int* positions = b2j_pos_.data();
    const int* end = positions + b2j_start_[id + 1];
    // Skips to the first position at or after blo.
    const int* p = std::lower_bound(positions + b2j_start_[id], end, blo);
    for (; p != end && *p < bhi; ++p) {
      const int j = *p;
      // Slot j + 1 holds the run ending at j; slot j the one ending at j - 1.
      const RunLength& left = prev[j];
      // Only a slot written by the previous row extends a run; older stamps count as 0. For
      // example, with a = "ab" and b = "xab", the 'b' row reads the 'a' row's run at slot 2 and
      // makes k = 2, giving the match {0, 1, 2}.
      const int k = (left.stamp == row - 1 ? left.length : 0) + 1;
      cur[j + 1] = RunLength{row, k};
      if (k > best.size) best = Match{i - k + 1, j - k + 1, k};
    }
  }
  // Popular ids are missing from b2j but are not junk, so the first pass grows the match over
  // them. The pass over junk runs only when junk exists.
  extend_match(alo, ahi, blo, bhi, best, false);
  if (!junk_.empty()) extend_match(alo, ahi, blo, bhi, best, true);
  return best;
}

// Grows the block over equal neighbours: first over non-junk ones (popular
// elements included), then over junk ones, as the reference does.
void IdMatcher::extend_match(int alo, int ahi, int blo, int bhi, Match& m,
                             bool over_junk) const {
  // Looks at b's element, so the check picks junk or non-junk neighbours according to `over_junk`.
  auto junk_is = [&](int j) {
    bool junk = !junk_.empty() && junk_[b_[j]];
    return junk == over_junk;
  };
  while (m.a > alo && m.b > blo && junk_is(m.b - 1) && a_[m.a - 1] == b_[m.b - 1]) {
    --m.a;
    --m.b;
    ++m.size;
  }
  while (m.a + m.size < ahi && m.b + m.size < bhi && junk_is(m.b + m.size) &&
         a_[m.a + m.size] == b_[m.b + m.size]) {
    ++m.size;
  }
}

const std::vector<Match>& IdMatcher::matching_blocks() {
  if (have_blocks_) return blocks_;
  const int la = a_size(), lb = b_size();
  // Used as a stack. The processing order does not matter, because the found blocks are sorted
  // afterwards.
  queue_.assign(1, {0, la, 0, lb});
  found_.clear();
  while (!queue_.empty()) {
    const auto [alo, ahi, blo, bhi] = queue_.back();
    queue_.pop_back();
    Match m = find_longest_match(alo, ahi, blo, bhi);
    // A range with no match has nothing left to split.
    if (!m.size) continue;
    found_.push_back(m);
    // A side range is queued only when it is non-empty on both sides, since it cannot match
    // otherwise.
    if (alo < m.a && blo < m.b) queue_.push_back({alo, m.a, blo, m.b});
    if (m.a + m.size < ahi && m.b + m.size < bhi)
      queue_.push_back({m.a + m.size, ahi, m.b + m.size, bhi});
  }
  std::sort(found_.begin(), found_.end(), [](const Match& x, const Match& y) {
    return std::tie(x.a, x.b, x.size) < std::tie(y.a, y.b, y.size);
  });
  // Adjacent blocks merge into one. For example, {0,0,2} followed by {2,2,3} becomes {0,0,5}. A
  // first block at {0,0,k} merges with this zero-size start, so nothing is lost.
  Match run{0, 0, 0};
  for (const Match& m : found_) {
    if (run.a + run.size == m.a && run.b + run.size == m.b) {
      run.size += m.size;
      continue;
    }
    if (run.size) blocks_.push_back(run);
    run = m;
  }
  if (run.size) blocks_.push_back(run);
  // A zero-size end block at (|a|, |b|), so every gap is followed by a block.
  blocks_.push_back(Match{la, lb, 0});
  have_blocks_ = true;
  return blocks_;
}

const std::vector<Opcode>& IdMatcher::opcodes() {
  if (have_opcodes_) return opcodes_;
  int i = 0, j = 0;
  for (const Match& m : matching_blocks()) {
    // The gap before each block becomes replace, delete or insert. For a = "abcd" and b = "abxd":
    // equal [0,2), replace [2,3) with [2,3), equal [3,4). The end block adds only its gap.
    if (i < m.a && j < m.b) {
      opcodes_.push_back({OpTag::kReplace, i, m.a, j, m.b});
    } else if (i < m.a) {
      opcodes_.push_back({OpTag::kDelete, i, m.a, j, m.b});
    } else if (j < m.b) {
      opcodes_.push_back({OpTag::kInsert, i, m.a, j, m.b});
    }
    i = m.a + m.size;
    j = m.b + m.size;
    if (m.size) opcodes_.push_back({OpTag::kEqual, m.a, i, m.b, j});
  }
  have_opcodes_ = true;
  return opcodes_;
}

std::vector<std::vector<Opcode>> IdMatcher::grouped_opcodes(int n) {
  std::vector<Opcode> codes = opcodes();
  // Both sequences are empty here. The fake equal op ends up as a lone equal group, which is
  // dropped, so no groups result.
  if (codes.empty()) codes.push_back({OpTag::kEqual, 0, 1, 0, 1});
  // The first and last equal runs are trimmed to n lines of context next to the changes.
  if (Opcode& c = codes.front(); c.tag == OpTag::kEqual) {
    c.i1 = std::max(c.i1, c.i2 - n);
    c.j1 = std::max(c.j1, c.j2 - n);
  }
  if (Opcode& c = codes.back(); c.tag == OpTag::kEqual) {
    c.i2 = std::min(c.i2, c.i1 + n);
    c.j2 = std::min(c.j2, c.j1 + n);
  }
  std::vector<std::vector<Opcode>> groups;
  std::vector<Opcode> group;
  for (Opcode c : codes) {
    // An equal run longer than 2n closes the group. With n = 3 and an equal run [10,20), the group
    // ends with [10,13) and the next one starts with [17,20).
    if (c.tag == OpTag::kEqual && c.i2 - c.i1 > n + n) {
      group.push_back({OpTag::kEqual, c.i1, std::min(c.i2, c.i1 + n), c.j1,
                       std::min(c.j2, c.j1 + n)});
      groups.push_back(std::move(group));
      group.clear();
      c.i1 = std::max(c.i1, c.i2 - n);
      c.j1 = std::max(c.j1, c.j2 - n);
    }
    group.push_back(c);
  }
  // A group holding only an equal op, such as that of identical inputs, is dropped.
  if (!group.empty() && !(group.size() == 1 && group[0].tag == OpTag::kEqual))
    groups.push_back(std::move(group));
  return groups;
}

double IdMatcher::ratio() {
  long matches = 0;
  // The final zero-size block adds nothing to the sum.
  for (const Match& m : matching_blocks()) matches += m.size;
  return calculate_ratio(matches, static_cast<long>(a_.size() + b_.size()));
}

// Counts elements of a that b could match at all, ignoring order.
double IdMatcher::quick_ratio() {
  long matches = 0;
  // Each element of a matches only while b still has unused copies of its id. For example, a =
  // "aab" and b = "ab" give 2 matches and a ratio of 4/5.
  for (int id : a_) {
    if (id < 0) continue;
    if (seen_[id] < full_count_[id]) ++matches;
    ++seen_[id];
  }
  // `seen_` is zeroed again so the next call starts clean. Ids of -1 were never counted, so they
  // are skipped.
  for (int id : a_) {
    if (id >= 0) seen_[id] = 0;
  }
  return calculate_ratio(matches, static_cast<long>(a_.size() + b_.size()));
}

// An upper bound that uses only the two lengths.
double IdMatcher::real_quick_ratio() const {
  long la = static_cast<long>(a_.size()), lb = static_cast<long>(b_.size());
  return calculate_ratio(std::min(la, lb), la + lb);
}

namespace {

// A quick multiply-xorshift hash of a line's bytes, eight at a time. Equal
// hashes are always confirmed by comparing the lines.
template <typename View>
std::size_t line_hash(View line) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
  // Counts bytes, so each char32_t contributes four of them.
  const std::size_t size = line.size() * sizeof(typename View::value_type);
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ULL;
  auto load = [&](std::size_t at) {
    std::uint64_t word;
    std::memcpy(&word, bytes + at, 8);
    return word;
  };
  // The seed depends on the byte length, so inputs of different lengths start from different
  // states.
  std::uint64_t h = (size + 1) * kMul;
  std::size_t k = 0;
  for (; k + 8 <= size; k += 8) {
    h = (h ^ load(k)) * kMul;
    h ^= h >> 29;
  }
  if (k < size) {
    // The last, partial word: re-read the final eight bytes when there are
    // that many, so no variable-length copy is needed.
    std::uint64_t tail = 0;
    // For 10 bytes, the loop hashes bytes 0–7 and the tail reads bytes 2–9, overlapping the first
    // word.
    if (size >= 8) {
      tail = load(size - 8);
    } else {
      // Inputs shorter than 8 bytes are assembled byte by byte in little-endian order.
      for (std::size_t t = 0; t < size; ++t) tail |= static_cast<std::uint64_t>(bytes[t]) << (8 * t);
    }
    h = (h ^ tail) * kMul;
  }
  // Folds the high half into the low half, so a 32-bit size_t still depends on all 64 bits.
  return static_cast<std::size_t>(h ^ (h >> 32));
}

}  // namespace

// Numbers the distinct lines of b in order of first occurrence and gives each
// line of a the number of its equal in b (-1 when b has none), then hands the
// numbers to the matcher. A flat open-addressing table keeps this free of
// per-line allocations.
template <typename Str>
void LineMatcher::intern(const std::vector<Str>& a, const std::vector<Str>& b) {
  using View = std::basic_string_view<typename Str::value_type>;
  // A power of two at least 2|b| + 2 keeps the table at most about half full, so probing always
  // finds a free slot. For example, |b| = 10 gives 22, which rounds up to 32.
  std::size_t capacity = 16;
  while (capacity < 2 * b.size() + 2) capacity *= 2;
  const std::size_t mask = capacity - 1;
  table_.assign(capacity, -1);
  first_.clear();
  hashes_.clear();
  // Linear probing. A slot matches only when the hashes agree and the line equals the first line
  // of b that holds that id. It returns a reference to the slot, which stays -1 when the slot is
  // empty.
  auto slot = [&](View line, std::size_t hash) -> int& {
    std::size_t k = hash & mask;
    while (table_[k] >= 0 && !(hashes_[table_[k]] == hash && View(b[first_[table_[k]]]) == line))
      k = (k + 1) & mask;
    return table_[k];
  };
  ids_b_.resize(b.size());
  for (std::size_t j = 0; j < b.size(); ++j) {
    const View view(b[j]);
    const std::size_t hash = line_hash(view);
    int& id = slot(view, hash);
    // A new distinct line of b gets the next id, remembering its first index and its hash.
    if (id < 0) {
      id = static_cast<int>(first_.size());
      first_.push_back(static_cast<int>(j));
      hashes_.push_back(hash);
    }
    ids_b_[j] = id;
  }
  ids_a_.resize(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    const View view(a[i]);
    // Only looks the line up and never inserts, so a line of a absent from b reads the empty
    // slot's -1.
    ids_a_[i] = slot(view, line_hash(view));
  }
  // Lines never have junk. Setting b before a follows IdMatcher's required order.
  set_b(ids_b_, static_cast<int>(first_.size()), {}, autojunk_);
  set_a(ids_a_);
}

void LineMatcher::set_seqs(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  intern(a, b);
}

void LineMatcher::set_seqs(const std::vector<std::string_view>& a,
                           const std::vector<std::string_view>& b) {
  intern(a, b);
}

void LineMatcher::set_seqs(const std::vector<std::u32string>& a,
                           const std::vector<std::u32string>& b) {
  intern(a, b);
}

CharMatcher::CharMatcher(JunkPredicate is_junk, bool autojunk)
    : is_junk_(is_junk), autojunk_(autojunk) {
  // An empty b gives every character the id -1 until set_seq2 is called.
  std::fill(std::begin(ascii_ids_), std::end(ascii_ids_), -1);
  set_b({}, 0, {}, autojunk_);
}

CharMatcher::CharMatcher(std::u32string_view a, std::u32string_view b, JunkPredicate is_junk,
                         bool autojunk)
    : CharMatcher(is_junk, autojunk) {
  set_seqs(a, b);
}

int CharMatcher::id_of(char32_t c) const {
  // ASCII characters index a direct table. Other characters use a binary search over sorted pairs,
  // where −1 as the pair's second value sorts before any real id. Characters not in b get −1.
  if (c < 128) return ascii_ids_[c];
  auto it = std::lower_bound(other_ids_.begin(), other_ids_.end(), std::make_pair(c, -1));
  return it != other_ids_.end() && it->first == c ? it->second : -1;
}

void CharMatcher::set_seqs(std::u32string_view a, std::u32string_view b) {
  // b goes first, because setting it renumbers the ids that a is then mapped to.
  set_seq2(b);
  set_seq1(a);
}

void CharMatcher::set_seq1(std::u32string_view a) {
  // a's text is kept so that set_seq2 can map it again under b's new numbering.
  a_text_.assign(a);
  id_buffer_.resize(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) id_buffer_[i] = id_of(a[i]);
  set_a(id_buffer_);
}

void CharMatcher::set_seq2(std::u32string_view b) {
  // ASCII characters get ids in order of first appearance, then the other characters follow in
  // code-point order. For example, b = "bé a" gives 'b' 0, ' ' 1, 'a' 2 and 'é' 3.
  std::fill(std::begin(ascii_ids_), std::end(ascii_ids_), -1);
  other_ids_.clear();
  id_chars_.clear();  // code point of each id
  for (char32_t c : b) {
    if (c < 128 && ascii_ids_[c] < 0) {
      ascii_ids_[c] = static_cast<int>(id_chars_.size());
      id_chars_.push_back(c);
    } else if (c >= 128) {
      other_ids_.emplace_back(c, 0);
    }
  }
  std::sort(other_ids_.begin(), other_ids_.end());
  other_ids_.erase(std::unique(other_ids_.begin(), other_ids_.end()), other_ids_.end());
  for (auto& entry : other_ids_) {
    entry.second = static_cast<int>(id_chars_.size());
    id_chars_.push_back(entry.first);
  }
  id_buffer_.resize(b.size());
  for (std::size_t j = 0; j < b.size(); ++j) id_buffer_[j] = id_of(b[j]);
  junk_buffer_.clear();
  if (is_junk_) {
    // One junk flag per id, taken from the predicate. Without a predicate the list stays empty, so
    // no id is junk.
    for (char32_t c : id_chars_) junk_buffer_.push_back(is_junk_(c) ? 1 : 0);
  }
  set_b(id_buffer_, static_cast<int>(id_chars_.size()), junk_buffer_, autojunk_);
  // a_text_ is moved into a local first, because set_seq1 assigns a_text_ from its argument and
  // must not read a view of its own buffer.
  const std::u32string a = std::move(a_text_);
  set_seq1(a);  // a's ids follow b's numbering
}

double similarity_ratio(std::string_view a_utf8, std::string_view b_utf8) {
  // Reused per thread: its buffers keep their capacity between calls.
  thread_local CharMatcher matcher;
  matcher.set_seqs(utf8_to_u32(a_utf8), utf8_to_u32(b_utf8));
  return matcher.ratio();
}

}  // namespace orvex::core::diff
