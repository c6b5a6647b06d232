// Expected markup is what Python's difflib.HtmlDiff writes for the same input.
#include "core/diff/html_diff.h"

#include <gtest/gtest.h>

namespace orvex::core::diff {
namespace {

// True when `part` occurs anywhere in `text`. An empty `part` always counts as found, because find
// of an empty string returns 0.
bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Traces wrapping at 10 columns. The tab after "tab" sits at column 11, so with tabsize 8 it
// expands to 5 blanks and reaches column 16. The 26-column line then splits into "abc <&> ta", "b
// here" and " long line". Each split row after the first shows ">" in place of the line number and
// carries no id. Only the third piece holds the change, so only that piece gets a span.
TEST(HtmlDiff, WrapsEscapesAndMarksAChangedLine) {
  // The anchor counter starts at its default of 0, which yields the "to0" and "from0" ids in the
  // expected markup.
  HtmlDiff differ(8, 10);
  // The escaped `&`, `<` and `>` count as one column each when wrapping. The heading "from &lt;"
  // is already escaped, and it appears verbatim in the table.
  const std::string table = differ.make_table({"abc <&> tab\there long line", "same"},
                                              {"abc <&> tab\there LONG line", "same"},
                                              "from &lt;", "to");
  // Compared byte for byte, so the leading newline and the indentation are part of the expected
  // text. With a single change, the next-link cells hold only the "t" link back to the table top.
  // The first row carries the change anchor "difflib_chg_to0__0".
  const std::string expected = R"(
    <table class="diff" id="difflib_chg_to0__top"
           cellspacing="0" cellpadding="0" rules="groups" >
        <colgroup></colgroup> <colgroup></colgroup> <colgroup></colgroup>
        <colgroup></colgroup> <colgroup></colgroup> <colgroup></colgroup>
        <thead><tr><th class="diff_next"><br /></th><th colspan="2" class="diff_header">from &lt;</th><th class="diff_next"><br /></th><th colspan="2" class="diff_header">to</th></tr></thead>
        <tbody>
            <tr><td class="diff_next" id="difflib_chg_to0__0"><a href="#difflib_chg_to0__top">t</a></td><td class="diff_header" id="from0_1">1</td><td nowrap="nowrap">abc&nbsp;&lt;&amp;&gt;&nbsp;ta</td><td class="diff_next"><a href="#difflib_chg_to0__top">t</a></td><td class="diff_header" id="to0_1">1</td><td nowrap="nowrap">abc&nbsp;&lt;&amp;&gt;&nbsp;ta</td></tr>
            <tr><td class="diff_next"></td><td class="diff_header">></td><td nowrap="nowrap">b&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;here</td><td class="diff_next"></td><td class="diff_header">></td><td nowrap="nowrap">b&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;here</td></tr>
            <tr><td class="diff_next"></td><td class="diff_header">></td><td nowrap="nowrap">&nbsp;<span class="diff_chg">long</span>&nbsp;line</td><td class="diff_next"></td><td class="diff_header">></td><td nowrap="nowrap">&nbsp;<span class="diff_chg">LONG</span>&nbsp;line</td></tr>
            <tr><td class="diff_next"></td><td class="diff_header" id="from0_2">2</td><td nowrap="nowrap">same</td><td class="diff_next"></td><td class="diff_header" id="to0_2">2</td><td nowrap="nowrap">same</td></tr>
        </tbody>
    </table>)";
  EXPECT_EQ(table, expected);
}

// Checks that tables built by one instance take consecutive anchor numbers.
TEST(HtmlDiff, EachTableOfAnInstanceTakesTheNextAnchorNumber) {
  // The counter starts at 7, so the first table uses 7 and the second uses 8.
  HtmlDiff differ(8, 0, 7);
  const std::string first = differ.make_table({"a"}, {"b"});
  const std::string second = differ.make_table({"a"}, {"b"});
  EXPECT_TRUE(contains(first, "id=\"difflib_chg_to7__top\"") && contains(first, "id=\"from7_1\""));
  EXPECT_TRUE(contains(second, "id=\"difflib_chg_to8__top\"") && contains(second, "id=\"to8_1\""));
  // Each make_table call advances the counter by one, from 7 to 8 to 9, so the next table would
  // use 9.
  EXPECT_EQ(differ.next_prefix(), 9);
}

TEST(HtmlDiff, EmptyAndUnchangedInputsSayWhy) {
  HtmlDiff differ;
  // Two empty inputs give a one-row table that explains the emptiness, not an empty body.
  EXPECT_TRUE(contains(differ.make_table({}, {}), "<td></td><td>&nbsp;Empty File&nbsp;</td>"));
  // In context mode, identical inputs leave nothing to show, so the table states that no
  // differences were found.
  EXPECT_TRUE(contains(differ.make_table({"a"}, {"a"}, "", "", true),
                       "<td></td><td>&nbsp;No Differences Found&nbsp;</td>"));
  // Without headings there is no table head at all.
  EXPECT_FALSE(contains(differ.make_table({"a"}, {"b"}), "<thead>"));
}

TEST(HtmlDiff, FileWrapsTheTableWithStylesAndLegend) {
  HtmlDiff differ;
  const std::string page = differ.make_file({"a"}, {"b"}, "old", "new");
  // `rfind(x, 0)` only matches at position 0, so this checks that the page starts with a newline
  // followed by the doctype.
  EXPECT_EQ(page.rfind("\n<!DOCTYPE html PUBLIC", 0), 0u);
  EXPECT_TRUE(contains(page, "content=\"text/html; charset=utf-8\" />"));
  EXPECT_TRUE(contains(page, ".diff_chg {background-color:#ffff77}"));
  EXPECT_TRUE(contains(page, "<tr><td class=\"diff_add\">&nbsp;Added&nbsp;</td></tr>"));
  EXPECT_TRUE(contains(page, "class=\"diff_header\">new</th>"));
  // The page ends right after the table, with the closing body and html tags and no newline after
  // the final tag.
  EXPECT_TRUE(page.ends_with("</table>\n</body>\n\n</html>"));
}

}  // namespace
}  // namespace orvex::core::diff
