#pragma once
// Longest-matching-block sequence comparison with the exact results of Python's
// difflib.SequenceMatcher (autojunk on, optional junk predicate): the same
// matching blocks, opcodes, grouped opcodes and ratios, so that counts, unified
// diffs and side-by-side tables agree with what users of the reference see.
//
// Elements are turned into dense integer ids first (equal elements share an
// id), so the inner loops compare integers and index arrays instead of hashing.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::core::diff {

struct Match {
  int a = 0;
  int b = 0;
  int size = 0;
  bool operator==(const Match&) const = default;
};

enum class OpTag : std::uint8_t { kReplace, kDelete, kInsert, kEqual };
std::string_view tag_name(OpTag tag);  // "replace", "delete", "insert", "equal"

struct Opcode {
  OpTag tag = OpTag::kEqual;
  int i1 = 0, i2 = 0, j1 = 0, j2 = 0;
  bool operator==(const Opcode&) const = default;
};

// 2 * matches / total, 1.0 for two empty sequences.
double calculate_ratio(long matches, long length);

// The matcher over id sequences. Ids of b lie in [0, id_count); an element of a
// that never occurs in b has id -1.
class IdMatcher {
 public:
  // `junk` (empty, or one flag per id) marks ids the junk predicate accepts.
  void set_b(std::span<const int> b, int id_count, std::span<const char> junk, bool autojunk);
  void set_a(std::span<const int> a);

  Match find_longest_match(int alo, int ahi, int blo, int bhi);
  const std::vector<Match>& matching_blocks();  // ends with the sentinel {la, lb, 0}
  const std::vector<Opcode>& opcodes();
  std::vector<std::vector<Opcode>> grouped_opcodes(int n = 3);
  double ratio();
  double quick_ratio();
  double real_quick_ratio() const;

  int a_size() const { return static_cast<int>(a_.size()); }
  int b_size() const { return static_cast<int>(b_.size()); }

 private:
  struct RunLength {
    std::uint32_t stamp = 0;
    int length = 0;
  };
  void build_b2j(bool autojunk);
  void extend_match(int alo, int ahi, int blo, int bhi, Match& best, bool over_junk) const;
  void reset_results();

  std::vector<int> a_, b_;
  int id_count_ = 0;
  std::vector<char> junk_;          // per id
  std::vector<int> full_count_;     // per id, occurrences in b (junk and popular included)
  std::vector<int> b2j_start_;      // per id + 1: slice of b2j_pos_
  std::vector<int> b2j_pos_;        // ascending positions in b, junk and popular left out
  std::vector<RunLength> runs_[2];  // j2len rows, told apart by stamp instead of cleared
  std::uint32_t stamp_ = 0;
  std::vector<int> seen_;           // scratch for quick_ratio
  std::vector<int> fill_;           // scratch buffers kept for reuse
  std::vector<std::array<int, 4>> queue_;
  std::vector<Match> found_;
  std::vector<Match> blocks_;
  std::vector<Opcode> opcodes_;
  bool have_blocks_ = false, have_opcodes_ = false;
};

// Matcher over lines: equal strings are equal elements. The lines are only
// read while the sequences are set; a matcher can be set again and keeps its
// buffers (worth it when many pairs are compared one after another).
class LineMatcher : public IdMatcher {
 public:
  explicit LineMatcher(bool autojunk = true) : autojunk_(autojunk) {}
  template <typename Line>
  LineMatcher(const std::vector<Line>& a, const std::vector<Line>& b, bool autojunk = true)
      : autojunk_(autojunk) {
    set_seqs(a, b);
  }
  void set_seqs(const std::vector<std::string>& a, const std::vector<std::string>& b);
  void set_seqs(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b);
  void set_seqs(const std::vector<std::u32string>& a, const std::vector<std::u32string>& b);

 private:
  template <typename Str>
  void intern(const std::vector<Str>& a, const std::vector<Str>& b);

  bool autojunk_;
  // Interning scratch: an open-addressing table of ids, each id's first line
  // in b and its hash, and the id sequences handed to the matcher.
  std::vector<int> table_, first_, ids_a_, ids_b_;
  std::vector<std::size_t> hashes_;
};

// Matcher over code points. Like the reference, b can stay while a changes
// (set_seq2 once, then set_seq1 for many candidates).
class CharMatcher : public IdMatcher {
 public:
  using JunkPredicate = bool (*)(char32_t);
  explicit CharMatcher(JunkPredicate is_junk = nullptr, bool autojunk = true);
  CharMatcher(std::u32string_view a, std::u32string_view b, JunkPredicate is_junk = nullptr,
              bool autojunk = true);
  void set_seqs(std::u32string_view a, std::u32string_view b);
  void set_seq1(std::u32string_view a);
  void set_seq2(std::u32string_view b);

 private:
  int id_of(char32_t c) const;
  JunkPredicate is_junk_;
  bool autojunk_;
  int ascii_ids_[128];
  std::u32string a_text_;  // kept to renumber a when b changes
  std::vector<std::pair<char32_t, int>> other_ids_;  // sorted by code point
  std::vector<char32_t> id_chars_;                   // scratch buffers kept for reuse
  std::vector<int> id_buffer_;
  std::vector<char> junk_buffer_;
};

// The similarity ratio of two UTF-8 texts, compared code point by code point
// (no junk predicate; autojunk as usual).
double similarity_ratio(std::string_view a_utf8, std::string_view b_utf8);

}  // namespace orvex::core::diff
