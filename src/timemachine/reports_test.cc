/*
 * Tests the pages' markup where its exact form matters: escaping, the style and stylesheet forms,
 * the reader aids, line wrapping, one fragment per line in the report, and report file names.
 * last_two writes two snapshot texts into a folder shared by the whole test program and loads them
 * as indexed snapshots. The after id "ui_<2>" holds angle brackets so that escaping shows in the
 * output.
 */
#include "timemachine/reports.h"

#include <gtest/gtest.h>

#include "core/text.h"
#include "timemachine/test_support.h"

namespace orvex::timemachine {
namespace {

// The two snapshot texts as files of a change-tracking folder that lives as long as the
// test program, read as a comparison reads them.
LastTwo last_two(const std::string& before, const std::string& after) {
  // Both are static, so every call writes new names (snapshot1.json, snapshot2.json, and so on)
  // and no test's files replace another's.
  static testing::TempDir folder;
  static int written = 0;
  const auto load = [&](const std::string& text) {
    const std::string id = "snapshot" + std::to_string(++written);
    testing::TmEnv::put(folder.path(), id + ".json", text);
    return load_indexed_snapshot(folder.path(), id, IndexPolicy{});
  };
  LastTwo out;
  out.before_id = "ui_1";
  out.after_id = "ui_<2>";
  out.before = load(before);
  out.after = load(after);
  return out;
}

// The search resumes one byte after each match, so overlapping occurrences are counted too.
std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(DiffPage, EscapesThePathEverywhereAndShowsWholeFiles) {
  // The before text is empty and the after text has two lines, so exactly two cells are marked as
  // added. The expected start also fixes the newline and indentation that come before the table's
  // markup.
  const std::string page = diff_page("ui_1", "ui_2", "source/a<b>.html", "", "one\ntwo\n", false, "my-site");
  EXPECT_EQ(page.rfind("<html><head><meta charset='utf-8'><title>Diff source/a&lt;b&gt;.html</title>"
                       "<style></style><link rel='stylesheet' href='/static/css/time-machine-reports.css'>"
                       "</head><body><h3>Diff: source/a&lt;b&gt;.html</h3>\n    <table", 0), 0u)
      << page.substr(0, 300);
  EXPECT_NE(page.find("ui_1  source/a&lt;b&gt;.html"), std::string::npos);
  EXPECT_NE(page.find("ui_2  source/a&lt;b&gt;.html"), std::string::npos);
  // No unescaped form of the path may appear anywhere on the page.
  EXPECT_EQ(page.find("a<b>"), std::string::npos);
  EXPECT_EQ(count(page, "class=\"diff_add\""), 2u) << "a path only in 'after' shows every line as added";
  const std::size_t aids = page.find("</table><aside class='tm-reader-aids'>");
  ASSERT_NE(aids, std::string::npos) << "the way back and the legend follow the table";
  EXPECT_NE(page.find("href='/dashboard/project/my-site#project-time-machine'", aids), std::string::npos);
  EXPECT_TRUE(core::ends_with(page, "</aside></body></html>"));
  // dev_project takes its default, the empty string.
  const std::string neither = diff_page("ui_1", "ui_2", "nowhere.txt", "", "", false);
  EXPECT_NE(neither.find("<table"), std::string::npos) << "a path in neither snapshot: an empty table";
  EXPECT_EQ(neither.find("diff_add"), std::string::npos);
  // On the system page the stylesheet link sits directly before </head>, no style element appears,
  // and the way back leads to /time-machine.
  const std::string system = diff_page("a", "b", "p", "x", "y", true);
  EXPECT_NE(system.find("<link rel='stylesheet' href='/static/css/time-machine-reports.css'></head>"),
            std::string::npos);
  EXPECT_EQ(system.find("<style>"), std::string::npos);
  EXPECT_NE(system.find("href='/time-machine'"), std::string::npos);
}

TEST(DiffPage, WrapsLongLinesAtEightyCharacters) {
  // Both lines are 100 characters, longer than the 80 the page wraps at, so continuation rows must
  // appear.
  const std::string page = diff_page("a", "b", "p", std::string(100, 'x'), std::string(100, 'x'), false);
  EXPECT_NE(page.find("class=\"diff_header\">></td>"), std::string::npos) << "continuation rows are marked '>'";
}

TEST(ChangeReport, FragmentsOnTheirOwnLines) {
  // gone.js is only in before, new.js only in after, and m.js differs in hash and content, so each
  // list has one entry.
  const LastTwo two = last_two(
      R"({"files": {"gone.js": {"hash": "1", "content": "x"}, "m.js": {"hash": "1", "content": "a\nb"}}})",
      R"({"files": {"new.js": {"hash": "2", "content": "y"}, "m.js": {"hash": "2", "content": "a\nc"}}})");
  const Comparison c = compare_snapshots(two.before, two.after);
  const std::vector<std::string> lines = core::split(change_report(two, c, "my-site", false), '\n');
  // The fifteen fragments up to the modified heading: the head, the title lines, the summary, and
  // three lines each for Added and Removed.
  const std::vector<std::string> head(lines.begin(), lines.begin() + 15);
  EXPECT_EQ(head, (std::vector<std::string>{
                      "<html><head><meta charset='utf-8'><title>ORVEX Report</title>",
                      "<link rel='stylesheet' href='/static/css/time-machine-reports.css'>",
                      "</head><body>",
                      "<h1>ORVEX Change Report</h1>",
                      "<div class='muted'>Project: my-site</div>",
                      "<div class='muted'>From: ui_1 &nbsp;&nbsp; To: ui_&lt;2&gt;</div>",
                      "<h2>Summary</h2>",
                      "<ul><li>Files Added: 1</li><li>Files Removed: 1</li><li>Files Modified: 1</li></ul>",
                      "<h3>Added</h3><ul>",
                      "<li><code>new.js</code></li>",
                      "</ul>",
                      "<h3>Removed</h3><ul>",
                      "<li><code>gone.js</code></li>",
                      "</ul>",
                      "<h2>Modified Files (inline diffs)</h2>"}));
  EXPECT_EQ(lines[15], "<h3><code>m.js</code></h3>");
  // The reader aids are the last fragment before the closing tags.
  EXPECT_EQ(lines[lines.size() - 2].rfind("<aside class='tm-reader-aids'><nav><a href='/dashboard/project/my-site#", 0), 0u);
  EXPECT_EQ(lines.back(), "</body></html>");
  // The file name keeps the ids unescaped, "<2>" included.
  EXPECT_EQ(report_file_name(two, false), "REPORT_ui_1_to_ui_<2>.html");
}

TEST(ChangeReport, SystemVariantAndNoListsWithoutAddedOrRemoved) {
  const LastTwo two = last_two(R"({"files": {"m.js": {"hash": "1", "content": "a"}}})",
                               R"({"files": {"m.js": {"hash": "2", "content": "b"}}})");
  const std::string report = change_report(two, compare_snapshots(two.before, two.after), "", true);
  const std::vector<std::string> lines = core::split(report, '\n');
  EXPECT_EQ(lines[0], "<html><head><meta charset='utf-8'><title>ORVEX System Report</title>");
  EXPECT_EQ(lines[1], "<style></style>");
  EXPECT_EQ(lines[3], "<h1>ORVEX System Change Report</h1>");
  EXPECT_EQ(lines[4], "<div class='muted'>System: ORVEX Platform</div>");
  EXPECT_EQ(lines[8], "<h2>Modified Files (inline diffs)</h2>");
  EXPECT_EQ(report.find("<h3>Added</h3>"), std::string::npos);
  EXPECT_EQ(report.find("<h3>Removed</h3>"), std::string::npos);
  EXPECT_EQ(lines.back(), "</body></html>");
  EXPECT_EQ(report.find("tm-reader-aids"), std::string::npos) << "the system report keeps its plain form";
  EXPECT_EQ(report_file_name(two, true), "SYSTEM_REPORT_ui_1_to_ui_<2>.html");
}

}  // namespace
}  // namespace orvex::timemachine
