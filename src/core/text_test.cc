/*
 * Unit tests for the text helpers, each comparing exact byte strings. They cover trimming of ASCII
 * and Unicode space, UTF-8 validation, dropping, counting and single-sequence decoding. Splitting,
 * joining, replacing, case folding, truthy values and HTML escaping are covered too.
 */
#include "core/text.h"

#include <gtest/gtest.h>

namespace orvex::core {
namespace {

TEST(TrimTest, RemovesAsciiAndUnicodeSpaceOnly) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"  hello \n\t", "hello"},
      {"\xC2\xA0x y\xE3\x80\x80", "x y"},        // no-break space, ideographic space
      {"\xE2\x80\x83\xE2\x80\xA8z", "z"},        // em space, line separator
      {"", ""},
      {" \r\n ", ""},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},  // letters are kept
      {"a\xFF ", "a\xFF"},                          // a stray byte stops the trimming
  };
  // Each input is printed when its case fails.
  for (const auto& c : cases) EXPECT_EQ(trim(c.in), c.out) << c.in;
}

TEST(Utf8Test, ValidityDropAndLength) {
  EXPECT_TRUE(is_valid_utf8("plain \xC3\xA9 \xF0\x9F\x98\x80"));
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));          // overlong '/'
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // past U+10FFFF
  EXPECT_FALSE(is_valid_utf8("abc\xE2\x82"));       // cut short
  // The 0xFF at index 2 is the first byte that starts no valid sequence.
  EXPECT_EQ(first_invalid_utf8("ab\xFF" "c"), 2u);
  EXPECT_EQ(first_invalid_utf8("abc"), std::string::npos);
  EXPECT_EQ(utf8_drop_invalid("a\xFF" "b\xE2\x82" "c\xC3\xA9"), "abc\xC3\xA9");
  // Long ASCII runs are read eight bytes at a time: faults before, inside and after them.
  const std::string run(19, 'x');
  EXPECT_EQ(first_invalid_utf8(run + "\xFF" + run), 19u);
  // 19 + 2 + 19 = 40 is where the cut-short three-byte sequence begins.
  EXPECT_EQ(first_invalid_utf8(run + "\xC3\xA9" + run + "\xE2\x82"), 40u);
  EXPECT_EQ(first_invalid_utf8(run + "\xC3\xA9" + run), std::string::npos);
  EXPECT_EQ(utf8_drop_invalid(run + "\x80" + run + "\xC3\xA9"), run + run + "\xC3\xA9");
  // Seven code points: h, the two-byte é, l, l, o, the blank and the four-byte sequence.
  EXPECT_EQ(utf8_length("h\xC3\xA9llo \xF0\x9F\x98\x80"), 7u);

  char32_t c = 0;
  EXPECT_EQ(utf8_decode("\xE2\x82\xAC", 0, &c), 3u);
  EXPECT_EQ(c, U'\u20AC');
  // Position 1 is the end of "x", so the length is 0.
  EXPECT_EQ(utf8_decode("x", 1, &c), 0u);
}

TEST(TextTest, SplitJoinReplace) {
  // Empty fields between and after separators are kept.
  EXPECT_EQ(split("a,,b,", ','), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(split("", ','), (std::vector<std::string>{""}));
  EXPECT_EQ(join({"a", "b", "c"}, ", "), "a, b, c");
  EXPECT_EQ(join({}, ", "), "");
  // Each "a" is replaced once, and the inserted "bb" is not searched again.
  EXPECT_EQ(replace_all("aaa", "a", "bb"), "bbbbbb");
  EXPECT_EQ(replace_all("abcabc", "bc", ""), "aa");
  EXPECT_EQ(replace_all("abc", "", "x"), "abc");
  // Only A to Z change; the two bytes of the accented capital stay as they were.
  EXPECT_EQ(ascii_lower("MiXeD \xC3\x89"), "mixed \xC3\x89");
  EXPECT_TRUE(starts_with("prefix-rest", "prefix"));
  EXPECT_FALSE(ends_with("a", "ab"));
}

TEST(TextTest, Truthy) {
  for (const char* yes : {"true", "TRUE", "True", "1", "yes", "YeS"}) EXPECT_TRUE(truthy(yes)) << yes;
  // Matching is exact after lower-casing, so "on", "y" and a leading blank are all rejected.
  for (const char* no : {"", "0", "false", "no", "on", " true", "y"}) EXPECT_FALSE(truthy(no)) << no;
}

TEST(TextTest, HtmlEscape) {
  EXPECT_EQ(html_escape("<a href=\"x\">Tom & Jerry's</a>"),
            "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&#x27;s&lt;/a&gt;");
  // Non-ASCII bytes pass through unescaped.
  EXPECT_EQ(html_escape("caf\xC3\xA9"), "caf\xC3\xA9");
}

}  // namespace
}  // namespace orvex::core
