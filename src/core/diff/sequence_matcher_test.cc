// Expected values below are what Python's difflib gives for the same inputs.
#include "core/diff/sequence_matcher.h"

#include <gtest/gtest.h>

#include "core/utf8.h"

namespace orvex::core::diff {
namespace {

// Takes head by value and appends n copies of line, so each call builds a fresh sequence of
// head.size() + n elements.
std::vector<std::string> repeat(std::vector<std::string> head, const std::string& line, int n) {
  head.insert(head.end(), n, line);
  return head;
}

TEST(SequenceMatcher, MatchingBlocksAndOpcodesOfCharacters) {
  CharMatcher m(U"abxcd", U"abcd");
  // Only the "x" at a[2] is unmatched, so "ab" and "cd" form the two blocks, and the sentinel sits
  // at (5, 4), the two lengths.
  EXPECT_EQ(m.matching_blocks(), (std::vector<Match>{{0, 0, 2}, {3, 2, 2}, {5, 4, 0}}));

  CharMatcher q(U"qabxcd", U"abycdf");
  // Traced: "q" is deleted, "ab" kept, "x" replaced by "y" and "cd" kept. "f" is then inserted at
  // the end of a, where i1 == i2 == 6.
  EXPECT_EQ(q.opcodes(), (std::vector<Opcode>{{OpTag::kDelete, 0, 1, 0, 0},
                                              {OpTag::kEqual, 1, 3, 0, 2},
                                              {OpTag::kReplace, 3, 4, 2, 3},
                                              {OpTag::kEqual, 4, 6, 3, 5},
                                              {OpTag::kInsert, 6, 6, 5, 6}}));
  EXPECT_EQ(tag_name(OpTag::kReplace), "replace");
}

TEST(SequenceMatcher, JunkNeverStartsAMatchButJoinsOne) {
  auto blank = [](char32_t c) { return c == U' '; };
  CharMatcher junk(U" abcd", U"abcd abcd", blank);
  // With blanks as junk no match may start at the space, so the best match is "abcd" at a[1]; of
  // its two places in b, the earlier one, b[0], is chosen.
  EXPECT_EQ(junk.find_longest_match(0, 5, 0, 9), (Match{1, 0, 4}));
  CharMatcher plain(U" abcd", U"abcd abcd");
  // Without a junk predicate the space is an ordinary element, and all of " abcd" matches b[4..9).
  EXPECT_EQ(plain.find_longest_match(0, 5, 0, 9), (Match{0, 4, 5}));
}

TEST(SequenceMatcher, PopularElementsOfLongSequencesDoNotStartMatches) {
  const std::vector<std::string> a{"q", "p"};
  // 200 elements: "p" (5 times) and "q" (195 times) both occur more than 200/100 + 1 times.
  LineMatcher popular(a, repeat({"p", "p", "p", "p", "p"}, "q", 195));
  // Neither element can start a match, so only the sentinel remains and the ratio is 0.
  EXPECT_EQ(popular.matching_blocks(), (std::vector<Match>{{2, 200, 0}}));
  EXPECT_EQ(popular.ratio(), 0.0);

  LineMatcher without_autojunk(a, repeat({"p", "p", "p", "p", "p"}, "q", 195), false);
  // Both candidates have size 1, and the tie goes to the lower index in a. So a[0] = "q" pairs
  // with b[5], and no "p" follows b[5] for a[1].
  EXPECT_EQ(without_autojunk.matching_blocks(), (std::vector<Match>{{0, 5, 1}, {2, 200, 0}}));

  // One element short of 200: the rule does not apply.
  LineMatcher short_b(a, repeat({"p", "p", "p", "p", "p"}, "q", 194));
  // With 199 elements, b is below the 200 needed before popular elements are dropped, so the
  // result is the same as without autojunk.
  EXPECT_EQ(short_b.matching_blocks(), (std::vector<Match>{{0, 5, 1}, {2, 199, 0}}));

  // A popular element still extends a match started by a rarer neighbour.
  LineMatcher extended({"p"}, repeat({"p", "p", "p", "p", "p"}, "q", 195));
  // Although "p" is popular, the expected block {0, 0, 1} pairs it with b[0], both at the start of
  // their ranges.
  EXPECT_EQ(extended.matching_blocks(), (std::vector<Match>{{0, 0, 1}, {1, 200, 0}}));
}

TEST(SequenceMatcher, GroupedOpcodesKeepThreeLinesOfContext) {
  const std::u32string run = U"abcdefghijklmnop";
  // b is a with "x" inserted after 16 letters. n = 3 trims the leading equal run to a[13..16) and
  // the trailing one to a[16..19), b[17..20).
  CharMatcher m(run + run, run + U"x" + run);
  auto groups = m.grouped_opcodes(3);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0], (std::vector<Opcode>{{OpTag::kEqual, 13, 16, 13, 16},
                                            {OpTag::kInsert, 16, 16, 16, 17},
                                            {OpTag::kEqual, 16, 19, 17, 20}}));
  CharMatcher same(U"abc", U"abc");
  // A group made of a single equal opcode is not returned, so identical and empty inputs give no
  // groups.
  EXPECT_TRUE(same.grouped_opcodes(3).empty());
  CharMatcher empty(U"", U"");
  EXPECT_TRUE(empty.grouped_opcodes(3).empty());
  EXPECT_EQ(empty.ratio(), 1.0);
}

TEST(SequenceMatcher, CharMatcherCanSwapEitherSequence) {
  CharMatcher reused;
  reused.set_seq2(U"the quick brown fox");
  // The empty string is one of the candidates, so an empty a against a kept b is covered.
  for (std::u32string a : {U"the quick brown dog", U"a slow fox", U"", U"the quick brown fox"}) {
    reused.set_seq1(a);
    CharMatcher fresh(a, U"the quick brown fox");
    EXPECT_EQ(reused.opcodes(), fresh.opcodes());
    EXPECT_EQ(reused.quick_ratio(), fresh.quick_ratio());
  }
  // Changing b afterwards renumbers the kept a.
  reused.set_seq2(U"the quick brown fix");
  EXPECT_EQ(reused.ratio(), CharMatcher(U"the quick brown fox", U"the quick brown fix").ratio());
}

TEST(SequenceMatcher, QuickRatiosBoundTheRatio) {
  CharMatcher m(U"abcabc", U"cbacbaxx");
  // real_quick_ratio uses only the lengths: 2 * min(6, 8) / 14.
  EXPECT_EQ(m.real_quick_ratio(), 2.0 * 6 / 14);
  // quick_ratio counts shared elements regardless of order. a, b and c each occur twice in both,
  // giving 6, which here reaches the same bound.
  EXPECT_EQ(m.quick_ratio(), 2.0 * 6 / 14);
  // Both quick ratios are upper bounds, because the real ratio also depends on order.
  EXPECT_LE(m.ratio(), m.quick_ratio());
}

TEST(SimilarityRatio, CountsCodePointsNotBytes) {
  struct Case {
    const char* a;
    const char* b;
    double ratio;
  };
  // Lengths count code points: "日本" and "日本語" have 2 and 3 and share 2, so 4 / 5 = 0.8. "café" and
  // "cafe" have 4 each and share 3, so 6 / 8 = 0.75.
  for (const Case& c : std::vector<Case>{{"", "", 1.0},
                                         {"", "abc", 0.0},
                                         {"日本", "日本語", 0.8},
                                         {"café", "cafe", 0.75},
                                         {"eiffel tower", "eiffel tower", 1.0}}) {
    EXPECT_EQ(similarity_ratio(c.a, c.b), c.ratio) << c.a << " / " << c.b;
  }
}

TEST(Utf8, DecodesInvalidBytesAsReplacementCharacters) {
  // Valid sequences of two and four bytes each decode to one code point.
  EXPECT_EQ(utf8_to_u32("a\xC3\xA9\xF0\x9F\x99\x82"), U"a\u00E9\U0001F642");
  // A byte that can never start a sequence, and a lead byte cut off at the end, each become one
  // U+FFFD.
  EXPECT_EQ(utf8_to_u32("a\xFF" "b\xC3"), U"a\uFFFDb\uFFFD");
  // Each byte of a rejected sequence becomes its own U+FFFD, three here and two in the overlong
  // case below.
  EXPECT_EQ(utf8_to_u32("\xED\xA0\x80"), U"\uFFFD\uFFFD\uFFFD");  // an encoded surrogate
  EXPECT_EQ(utf8_to_u32("\xC0\xAF"), U"\uFFFD\uFFFD");            // overlong
  EXPECT_EQ(u32_to_utf8(U"a\u00E9\U0001F642"), "a\xC3\xA9\xF0\x9F\x99\x82");
}

TEST(Utf8, PythonSpaceSetIsExact) {
  const std::u32string spaces =
      U"\t\n\v\f\r\x1C\x1D\x1E\x1F \x85\xA0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006"
      U"\u2007\u2008\u2009\u200A\u2028\u2029\u202F\u205F\u3000";
  int count = 0;
  // Every code point below 0x11000 is tested, so the listed set must be exactly all those the
  // predicate accepts in that range.
  for (char32_t c = 0; c < 0x11000; ++c) count += is_unicode_space(c) ? 1 : 0;
  EXPECT_EQ(count, static_cast<int>(spaces.size()));
  for (char32_t c : spaces) EXPECT_TRUE(is_unicode_space(c)) << static_cast<int>(c);
  EXPECT_FALSE(is_unicode_space(U'\u200B'));
}

}  // namespace
}  // namespace orvex::core::diff
