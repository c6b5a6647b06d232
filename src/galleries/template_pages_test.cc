/*
 * Unit tests for the page helpers. They cover grid_options' column padding and fallbacks, the
 * accepted template names and refusal text, and that all four page builders escape record text and
 * resolve both local and cloud images. The export tests check the redirect address and that the
 * notice states what the export gives without over-promising.
 */
#include "galleries/template_pages.h"

#include <gtest/gtest.h>

namespace orvex::galleries {
namespace {

TEST(GridOptions, ColumnsArePaddedAndBadValuesFallBack) {
  struct Case { std::string cols; std::array<int, 5> expected; };
  // "a,3" shows that one bad piece discards every value. " 7 , ,1" shows trimming and skipped
  // empty pieces. Six values are cut to five, and an empty string gives all 3s.
  for (const Case& c : {Case{"4,2", {4, 2, 2, 2, 2}}, Case{"a,3", {3, 3, 3, 3, 3}},
                        Case{"6,5,4,3,2,1", {6, 5, 4, 3, 2}}, Case{" 7 , ,1", {7, 1, 1, 1, 1}}, Case{"", {3, 3, 3, 3, 3}}}) {
    EXPECT_EQ(grid_options("", "", 20, c.cols).columns, c.expected) << c.cols;
  }
  const GridOptions options = grid_options("Masonry", "4:3", -5, "5");
  EXPECT_EQ(options.layout, "masonry");
  EXPECT_EQ(options.ratio, "4:3");
  EXPECT_EQ(options.gutter, 20);
  EXPECT_EQ(grid_options("", "", 0, "5").gutter, 0);
  EXPECT_EQ(grid_options("", "", 0, "5").layout, "even");
}

TEST(TemplatePages, AcceptedNamesAndRefusalText) {
  EXPECT_EQ(invalid_template_text(available_templates(Json::object())),
            "Invalid template type. Available: ['timeline', 'mystery-dots', 'grid-gallery']");
  // A record's own list replaces the three built-in names entirely.
  EXPECT_EQ(available_templates(Json{{"available_templates", {"cards"}}}), Json{"cards"});
}

TEST(TemplatePages, GeneratorsShowThePhotosEscaped) {
  // Photo a takes the local path with "./" and has a numeric day. Photo b takes the cloudUrl and
  // has numeric sub-point coordinates, which text_of renders as "40" and "60".
  const Json record = Json::parse(R"j({"trip":{"title":"Alps <2024>"},"locations":{"Lake":{"color":"var(--c3)","emoji":"🏔"}},
     "photos":[{"filename":"a.png","title":"Lake & peak","caption":"Cold","day":2,"location":"Lake","localPath":"./assets/a.png"},
               {"filename":"b.png","cloudUrl":"https://img.example/b.png","sub-point-x":40,"sub-point-y":60}]})j");
  const PageContext page{"alps", "http://alps.localhost:9847/"};
  GridOptions options = grid_options("masonry", "square", 12, "4,2");
  const std::vector<std::string> pages = {timeline_page(page, Json::object(), record),
                                          mystery_dots_page(page, Json::object(), record),
                                          grid_page(page, Json::object(), record, options),
                                          default_page(page, Json::object(), record, "cards")};
  // Each page must show the escaped trip title and photo title, both image addresses, and never
  // the raw "Lake & peak".
  for (const std::string& html : pages) {
    EXPECT_NE(html.find("<title>Alps &lt;2024&gt;</title>"), std::string::npos);
    EXPECT_NE(html.find("Lake &amp; peak"), std::string::npos);
    EXPECT_NE(html.find("http://alps.localhost:9847/assets/a.png"), std::string::npos);
    EXPECT_NE(html.find("https://img.example/b.png"), std::string::npos);
    EXPECT_EQ(html.find("Lake & peak"), std::string::npos);
  }
  // Per-template checks: the timeline day heading, the kept dot coordinates, and the grid's
  // masonry columns, gap and square ratio.
  EXPECT_NE(pages[0].find("Day 2"), std::string::npos);
  EXPECT_NE(pages[1].find("left:40%;top:60%"), std::string::npos);
  EXPECT_NE(pages[2].find("columns:4"), std::string::npos);
  EXPECT_NE(pages[2].find("column-gap:12px"), std::string::npos);
  EXPECT_NE(pages[2].find("aspect-ratio:1 / 1"), std::string::npos);
}

TEST(ExportPage, SendsTheBrowserToTheChosenView) {
  EXPECT_EQ(export_target("alps", 9847, "timeline"), "http://alps.localhost:9847/timeline/?export=1");
  EXPECT_EQ(export_target("alps", 9000, "mystery"), "http://alps.localhost:9000/mystery/?export=1");
  // An unknown template name is sent to the grid view.
  EXPECT_EQ(export_target("alps", 9847, "slides"), "http://alps.localhost:9847/grid/?export=1");
  const std::string page = export_page("alps", "grid", "http://alps.localhost:9847/grid/?export=1");
  EXPECT_NE(page.find("<title>Gallery Export - New System</title>"), std::string::npos);
  EXPECT_NE(page.find("content=\"3; url=http://alps.localhost:9847/grid/?export=1\""), std::string::npos);
  EXPECT_NE(page.find("click the \" Export Standalone\" button."), std::string::npos);
}

// The notice promises what the browser's export makes: one file of one view, not editable.
TEST(ExportPage, SaysWhatTheExportGives) {
  const std::string page = export_page("alps", "timeline", "http://alps.localhost:9847/timeline/?export=1");
  for (const char* said : {"Export the Timeline view as one page", "<code>alps-timeline.html</code>",
                           "the Timeline view only", "opens from disk without the workbench",
                           "shows only with an internet connection", "edited in the workbench"}) {
    EXPECT_NE(page.find(said), std::string::npos) << said;
  }
  // Phrases the notice must not contain, so that it never claims more than one view, editing or
  // full offline use.
  for (const char* promise : {"All three templates", "Full editing", "completely offline", "no external"}) {
    EXPECT_EQ(page.find(promise), std::string::npos) << promise;
  }
  EXPECT_EQ(export_view("slides"), "grid");
  EXPECT_EQ(export_view("mystery"), "mystery");
}

}  // namespace
}  // namespace orvex::galleries
