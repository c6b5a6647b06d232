/*
 * Tests Regex on PCRE2: its flags, whole-subject matching, searches from an offset, groups,
 * iteration over empty matches, replacement, a large page, invalid UTF-8 subjects and bad
 * patterns. spans turns the matches from find_all into pairs of byte offsets for comparison.
 */
#include "core/regex.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace orvex::core {
namespace {

std::vector<std::pair<std::size_t, std::size_t>> spans(const Regex& re, std::string_view subject) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (const RegexMatch& m : re.find_all(subject)) out.emplace_back(m.start, m.end);
  return out;
}

TEST(RegexTest, FlagsChangeTheMatch) {
  EXPECT_FALSE(Regex("<title>").search("<TITLE>"));
  EXPECT_TRUE(Regex("<title>", Regex::kIgnoreCase).search("<TITLE>"));
  EXPECT_FALSE(Regex("a.b").search("a\nb"));
  EXPECT_TRUE(Regex("a.b", Regex::kDotAll).search("a\nb"));
  EXPECT_FALSE(Regex("^b$").search("a\nb\nc"));
  EXPECT_TRUE(Regex("^b$", Regex::kMultiline).search("a\nb\nc"));
  EXPECT_TRUE(Regex("\xC3\xA9T\xC3\xA9", Regex::kIgnoreCase).full_match("\xC3\x89t\xC3\x89"));  // Unicode case
}

TEST(RegexTest, FullMatchNeedsTheWholeSubject) {
  const Regex digits(R"(\d+)");
  EXPECT_TRUE(digits.full_match("12345"));
  EXPECT_FALSE(digits.full_match("123a"));
  EXPECT_FALSE(digits.full_match("a123"));
  // The match is anchored at both ends, so PCRE2 backtracks from "a" to the "ab" branch.
  EXPECT_TRUE(Regex("a|ab").full_match("ab"));  // tries the other branch to reach the end
}

TEST(RegexTest, SearchFromOffsetKeepsLookBehind) {
  const Regex re("(?<=x)y");
  // The search starts at offset 2 but still sees the x before it, so the match begins at 3.
  const auto m = re.search("xyxy", 2);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->start, 3u);
  // A start beyond the subject gives no match instead of failing.
  EXPECT_FALSE(re.search("xy", 5));
}

TEST(RegexTest, GroupsAndNamedGroups) {
  // Both naming syntaxes, (?P<...>) and (?<...>), are accepted.
  const Regex re(R"((?P<key>\w+)=(?<value>\d+)?(;)?)");
  // "size=" has no digits and no semicolon, so groups 2 and 3 are unset.
  const auto m = re.search("  size= rest");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->group(0), "size=");
  EXPECT_EQ(m->named("key"), "size");
  EXPECT_EQ(m->named("value"), std::nullopt);  // group did not take part
  EXPECT_EQ(m->groups[3], std::nullopt);
  EXPECT_EQ(m->named("missing"), std::nullopt);
  EXPECT_EQ(m->group(99), "");
  EXPECT_EQ(re.search("n=42")->named("value"), "42");
}

TEST(RegexTest, FindAllHandlesEmptyMatchesLikePython) {
  // An empty match at 0, then "12" at 1 to 3, then an empty match at 3. The anchored non-empty
  // retry at 3 fails on "b", so the search steps to 4 and finds an empty match there.
  EXPECT_EQ(spans(Regex(R"(\d*)"), "a12b"),
            (std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}, {1, 3}, {3, 3}, {4, 4}}));
  // After the empty match at 0, the non-empty retry at the same place finds "a" at 0 to 1.
  EXPECT_EQ(spans(Regex("|a"), "a"), (std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}, {0, 1}, {1, 1}}));
  // An empty match moves on by one character, never into the middle of one.
  EXPECT_EQ(spans(Regex(""), "\xC3\xA9x"),
            (std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}, {2, 2}, {3, 3}}));
  EXPECT_EQ(spans(Regex("x"), ""), (std::vector<std::pair<std::size_t, std::size_t>>{}));
}

TEST(RegexTest, ReplaceWithCallbackAndFixedText) {
  const Regex word(R"(\b(\w)(\w*))");
  EXPECT_EQ(word.replace("hello big world", [](const RegexMatch& m) { return "[" + m.group(1) + "]" + m.group(2); }),
            "[h]ello [b]ig [w]orld");
  // Empty matches at 0 and 1, "x" at 2 to 3, then empty matches at 3 and 4, which gives
  // "-a-b--d-".
  EXPECT_EQ(Regex("x*").replace_all("abxd", "-"), "-a-b--d-");
  EXPECT_EQ(Regex("o").replace_all("foo", "$0\\1"), "f$0\\1$0\\1");  // the text is taken literally
  EXPECT_EQ(Regex("z").replace_all("abc", "-"), "abc");
}

// A script body of one mebibyte is captured lazily with dot-all and then removed.
TEST(RegexTest, LazyDotAllOnALargePage) {
  std::string page = "<html><head><script>";
  page += std::string(1 << 20, 'x');
  page += "</script></head><body><p>end</p></body></html>";
  const Regex script("<script>(.*?)</script>", Regex::kDotAll | Regex::kIgnoreCase);
  const auto m = script.search(page);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->group(1).size(), 1u << 20);
  EXPECT_EQ(Regex("<p>(.*?)</p>", Regex::kDotAll).search(page)->group(1), "end");
  EXPECT_EQ(Regex("<script>.*?</script>", Regex::kDotAll).replace_all(page, ""),
            "<html><head></head><body><p>end</p></body></html>");
}

TEST(RegexTest, InvalidUtf8SubjectDoesNotFail) {
  const Regex re("b+");
  // The invalid bytes FF and FE never match, so "bb" is found at offset 3.
  const auto m = re.search("a\xFF\xFE" "bb");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->start, 3u);
  // An empty pattern on one invalid byte matches at 0, then steps a single byte and matches again
  // at 1.
  EXPECT_EQ(spans(Regex(""), "\xFF").size(), 2u);
}

TEST(RegexTest, BadPatternThrowsAndMoveWorks) {
  EXPECT_THROW(Regex("(unclosed"), std::invalid_argument);
  Regex a("a+");
  Regex b(std::move(a));
  EXPECT_TRUE(b.full_match("aaa"));
  Regex c("z");
  // Move assignment frees c's own pattern and takes b's.
  c = std::move(b);
  EXPECT_TRUE(c.full_match("aa"));
}

}  // namespace
}  // namespace orvex::core
