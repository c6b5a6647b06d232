/*
 * Tests the text-only page edits using the shipped panel files from the source tree. It checks
 * that each panel file carries the start, end and script markers the code relies on, and that
 * removal undoes an add exactly, even with other panels layered in. It also checks where panels
 * and the meta block go, and the error texts for unknown, duplicate and missing panels.
 */
#include "sitetools/panels.h"

#include <gtest/gtest.h>

#include "core/json_io.h"
#include "core/regex.h"
#include "core/text.h"
#include "support/server_fixture.h"

namespace orvex::sitetools {
namespace {

const fs::path kStatic = fs::path(ORVEX_SOURCE_DIR) / "resources" / "static";

// Fails the test on any error text and returns the edited page, so the edits can be chained.
std::string add(const std::string& html, const std::string& id) {
  auto [page, error] = _add_panel_to_html(html, id, kStatic);
  EXPECT_EQ(error, "") << id;
  return page;
}

std::string remove(const std::string& html, const std::string& id) {
  auto [page, error] = _remove_panel_from_html(html, id);
  EXPECT_EQ(error, "") << id;
  return page;
}

// The search restarts at at + 1, so overlapping occurrences are each counted.
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The shipped files carry what detection, removal and the export's clean-up rely on.
TEST(PanelFiles, MeetTheMarkerRequirementsAndLeaveNothingVisibleAfterTheExportCleanUp) {
  // These patterns strip script tags and link tags pointing into admin-panels, and divs whose
  // class contains admin-panel. After that, no visible markup may remain in a panel file.
  const core::Regex script_tag(R"(<script[^>]*src="[^"]*admin-panels[^"]*"[^>]*></script>)", core::Regex::kIgnoreCase);
  const core::Regex link_tag(R"(<link[^>]*href="[^"]*admin-panels[^"]*"[^>]*>)", core::Regex::kIgnoreCase);
  // The lazy .*? with DotAll ends a div at its first </div>, so a nested div would leave a closing
  // tag behind, which the loop below reports.
  const core::Regex panel_div(R"(<div[^>]*class="[^"]*admin-panel[^"]*"[^>]*>.*?</div>)",
                              core::Regex::kIgnoreCase | core::Regex::kDotAll);
  for (const AdminPanel& panel : admin_panel_templates()) {
    auto text = core::read_text_file(panel_file_path(kStatic, panel));
    ASSERT_TRUE(text) << panel.id;
    EXPECT_TRUE(text->starts_with(std::string("<!-- ORVEX Admin Panel: ") + panel.name + " -->")) << panel.id;
    EXPECT_TRUE(text->ends_with(std::string("<!-- END ORVEX Admin Panel: ") + panel.name + " -->")) << panel.id;
    EXPECT_NE(text->find(std::string("id=\"") + panel.id + "-script\""), std::string::npos) << panel.id;
    // Each file on its own detects exactly its own panel, so no file carries another panel's
    // script marker.
    EXPECT_EQ(_detect_active_panels(*text), std::vector<std::string>{panel.id});
    std::string cleaned = panel_div.replace_all(link_tag.replace_all(script_tag.replace_all(*text, ""), ""), "");
    for (const char* left : {"<div", "</div", "<script", "<link", "<button", "<p"}) {
      EXPECT_EQ(cleaned.find(left), std::string::npos) << panel.id << " keeps " << left << " in:\n" << cleaned;
    }
  }
}

// Adding then removing gives back the page byte for byte, on pages with and without a
// body end tag, and with other panels added before and after.
TEST(PanelEdits, RemoveUndoesAddByteForByte) {
  // The pages cover a full document, tags with no whitespace, no body end (append path), a
  // trailing line feed, and two bodies (two insertions).
  const std::vector<std::string> pages = {
      "<!doctype html>\n<html><head><title>T</title></head>\n<body>\n<p>Hi</p>\n</body>\n</html>\n",
      "<html><body><p>tight</p></body></html>",
      "<p>fragment without a body end</p>",
      "<p>fragment ending in a line feed</p>\n",
      "<body>one</body><body>two</body>",
  };
  for (const std::string& page : pages) {
    for (const char* id : {"orvex-health", "orvex-health-helper", "folder-size"}) {
      const std::string with = add(page, id);
      EXPECT_NE(with, page);
      EXPECT_EQ(remove(with, id), page) << id << " on " << page;
      // Layered: another panel was added before and stays.
      const std::string other = std::string(id) == "folder-size" ? "orvex-health" : "folder-size";
      const std::string base = add(page, other);
      EXPECT_EQ(remove(add(base, id), id), base) << id << " over " << other;
      // Removing the earlier panel first and then this one still returns the original page, so the
      // cuts do not depend on order.
      EXPECT_EQ(remove(remove(add(base, id), other), id), page) << "removed in the other order";
    }
  }
}

TEST(PanelEdits, PanelGoesBeforeEveryBodyEndOrAtTheEnd) {
  const std::string panel = *core::read_text_file(kStatic / "admin-panels" / "folder-size.html");
  EXPECT_EQ(add("<body>x</body>", "folder-size"), "<body>x\n" + panel + "\n</body>");
  // "</BODY>" is not matched, so the panel is appended after a line feed instead.
  EXPECT_EQ(add("<BODY>x</BODY>", "folder-size"), "<BODY>x</BODY>\n" + panel) << "only the exact lower-case tag";
  // Two body ends give two copies of the panel, one before each.
  EXPECT_EQ(count(add("<body>a</body><body>b</body>", "folder-size"), "folder-size-script"), 2u);
}

TEST(PanelEdits, SeoPanelBringsOneMetadataBlockThatStaysAfterRemoval) {
  const std::string page = "<html><head><title>Mine</title></head><body></body></html>";
  const std::string with = add(page, "seo-analyzer");
  // The page's own title moves into the block, so that it is the one the browser shows.
  const std::string block = core::replace_all(managed_meta_block(), "Your Project Title", "Mine");
  EXPECT_NE(with.find("<head>\n" + block + "</head>"), std::string::npos);
  EXPECT_EQ(_add_panel_to_html(with, "seo-analyzer", kStatic).second, "Panel already exists in project");

  const std::string removed = remove(with, "seo-analyzer");
  // Removal takes out only the panel. The block stays in the head, and the page's original title
  // element is no longer outside it.
  EXPECT_EQ(removed, "<html><head>\n" + block + "</head><body></body></html>");
  EXPECT_EQ(count(removed, "<title>"), 1u);
  // The block's marker is still present, so with_meta_block adds no second block.
  EXPECT_EQ(count(add(removed, "seo-analyzer"), "<!-- ORVEX Meta Management"), 1u);

  struct Case { std::string page; std::size_t blocks; };
  // Lower-case "<head>" is used when present, otherwise "<HEAD>", and "<Head>" gets no block. Both
  // lower-case heads get a block, but in the mixed page only the lower-case one does.
  for (const Case& c : std::vector<Case>{{"<HEAD></HEAD><body></body>", 1}, {"<Head></Head><body></body>", 0},
                                         {"<head></head><head></head>", 2}, {"<head></head><HEAD></HEAD>", 1}}) {
    const std::string result = add(c.page, "seo-analyzer");
    EXPECT_EQ(count(result, "<!-- ORVEX Meta Management -"), c.blocks) << c.page;
    EXPECT_EQ(count(result, "seo-analyzer-script"), 1u) << "the panel goes in whatever the head: " << c.page;
  }
}

TEST(PanelEdits, RefusalsAndDetection) {
  EXPECT_EQ(_add_panel_to_html("<body></body>", "clock", kStatic).second, "Unknown panel type: clock");
  EXPECT_EQ(_remove_panel_from_html("<body></body>", "clock").second, "Unknown panel type: clock");
  // Detection is a plain substring test, so even a marker inside a comment blocks the add.
  EXPECT_EQ(_add_panel_to_html("<!-- folder-size-script -->", "folder-size", kStatic).second,
            "Panel already exists in project");

  orvex::testing::TempDir empty_static;
  // With no panel file under the given static folder, the error names the path that was tried and
  // the page comes back unchanged.
  const auto [page, error] = _add_panel_to_html("<body></body>", "folder-size", empty_static.path());
  EXPECT_EQ(error, "Panel file not found: " + (empty_static.path() / "admin-panels" / "folder-size.html").string());
  EXPECT_EQ(page, "<body></body>");

  // The result follows table order, not the order the markers appear in the page.
  EXPECT_EQ(_detect_active_panels("seo-analyzer-script <!-- folder-size-script --> orvex-health-script"),
            (std::vector<std::string>{"orvex-health", "folder-size", "seo-analyzer"}));
  // A start marker with no end marker is left in place, and removal reports no error.
  const std::string untouched = "<body>\n<!-- ORVEX Admin Panel: Folder Size Analyzer -->\nno end comment\n</body>";
  EXPECT_EQ(remove(untouched, "folder-size"), untouched);
  EXPECT_EQ(remove("<body>plain</body>", "orvex-health"), "<body>plain</body>");
}

}  // namespace
}  // namespace orvex::sitetools
