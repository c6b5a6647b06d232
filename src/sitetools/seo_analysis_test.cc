/*
 * Tests the SEO analysis on temporary folders and on a model project. The tests cover which tags
 * count, how keywords rank, which files are read and in what order, and that the project analysis
 * reads the folder the preview serves. Folder tests call analyze_served_folder with the folder and
 * its parent, while project tests use ModelTest's context and make_project.
 */
#include "sitetools/seo_analysis.h"

#include <gtest/gtest.h>

#include "projects/model_test_context.h"
#include "sitetools/seo_project.h"

namespace orvex::sitetools {
namespace {

// Creates the parent folders, so nested paths such as src/App.jsx can be written in one call.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  core::write_text_file(path, text);
}

// Keys in the order the object yields them. The expected list below is in insertion order, not
// alphabetical.
std::vector<std::string> members_of(const Json& object) {
  std::vector<std::string> members;
  for (const auto& item : object.items()) members.push_back(item.key());
  return members;
}

TEST(SeoAnalysis, FindsTagsInAnyCaseAndQuotingAndScores) {
  orvex::testing::TempDir dir;
  write(dir.path() / "index.html",
        "<HEAD><Title lang=en>\n  My <b>Site</b>\n</Title>"
        "<META NAME='og:x' content='no'><meta content=\"Share me\" property=\"og:title\">"
        "<meta name=\"description\" content=\"\"><META Name=Keywords content=''>"
        "<!-- <meta name=\"description\" content=\"in a comment\"> --></HEAD>"
        "<svg><title>an icon's title</title></svg>");
  write(dir.path() / "src" / "App.jsx", "export default () => <h1>Mountain Trails</h1>;");
  write(dir.path() / "src" / "other.js", "const s = '<title></title>';");
  write(dir.path() / "notes.txt", "<title>not scanned</title>");
  // Three files are read: index.html, App.jsx and other.js; notes.txt is not. The empty title in
  // other.js adds nothing, and the SVG title and the commented-out description are not counted
  // either.
  const Json result = analyze_served_folder(dir.path().parent_path(), dir.path());
  EXPECT_EQ(result["meta_tags"]["title"], Json::array({"My Site"}));
  EXPECT_EQ(result["meta_tags"]["description"], Json::array()) << "empty content, and comments, are not found";
  EXPECT_EQ(result["meta_tags"]["og_title"], Json::array({"Share me"})) << "content written first";
  EXPECT_EQ(result["files_scanned"], 3);
  EXPECT_EQ(result["has_title"], true);
  EXPECT_EQ(result["has_description"], false);
  // Title 40 plus og:title 20 gives 60; the empty description and empty keywords add nothing.
  EXPECT_EQ(result["seo_score"], 60) << "title and Open Graph, no description";
  // The only heading is the h1 in App.jsx. Both words count 1, so they keep their order of first
  // occurrence.
  EXPECT_EQ(result["top_keywords"], Json::parse(R"([{"word":"mountain","count":1},{"word":"trails","count":1}])"));
  EXPECT_EQ(members_of(result), (std::vector<std::string>{"success", "meta_tags", "top_keywords", "files_scanned",
                                                           "has_title", "has_description", "seo_score", "audits"}));
}

TEST(SeoAnalysis, DescriptionsAreFoundWhateverTheAttributeOrder) {
  // Covers name first, content first, upper case without quotes, and line breaks with a padded
  // name value.
  for (const std::string meta : {"<meta name=\"description\" content=\"Boots\">", "<meta content=\"Boots\" name=\"description\">",
                                 "<META CONTENT='Boots' NAME=DESCRIPTION>", "<meta\n  content=Boots\n  name=\" description \">"}) {
    Json tags = empty_meta_tags();
    std::string headings;
    scan_seo_text("<head>" + meta + "</head>", tags, headings);
    EXPECT_EQ(tags["description"], Json::array({"Boots"})) << meta;
  }
}

TEST(SeoAnalysis, KeywordsCountHeadingWordsWithoutStopWords) {
  Json meta = Json::object();
  std::string headings;
  scan_seo_text("<h2 class=x>Mountain Trails</h2><p>ignored words</p><h3>\nmountain views, <em>trails</em></h3>"
                "<h1>With your code2 snake_case data</h1>",
                meta, headings);
  // Text in the p element is ignored. "with" and "your" are stop words. "code2" and "snake_case"
  // give no match, because a digit or underscore next to the letters leaves no word boundary.
  // mountain and trails tie at 2 and keep first-seen order.
  EXPECT_EQ(top_keywords(headings), Json::parse(R"([{"word":"mountain","count":2},{"word":"trails","count":2},
            {"word":"views","count":1},{"word":"data","count":1}])"));
  std::string many;
  // Builds 26 distinct words, wordaa through wordzz, each counted once; only 20 are kept.
  for (char c = 'a'; c <= 'z'; ++c) many += std::string(" word") + c + c;
  EXPECT_EQ(top_keywords(many).size(), 20u);
}

TEST(SeoAnalysis, ReadsEveryFilePagesFirst) {
  orvex::testing::TempDir dir;
  // 80 pages plus one script plus one view gives 82. Index 80 being the .jsx file shows the order:
  // pages, then views, then scripts. Only the 80 HTML pages get audits.
  for (int i = 0; i < 80; ++i) write(dir.path() / "pages" / std::to_string(i) / "p.html", "<title>t</title>");
  write(dir.path() / "app.js", "<title>from the script</title>");
  write(dir.path() / "a.jsx", "<title>from the view</title>");
  const Json result = analyze_served_folder(dir.path().parent_path(), dir.path());
  EXPECT_EQ(result["files_scanned"], 82);
  EXPECT_EQ(result["meta_tags"]["title"].size(), 82u);
  EXPECT_EQ(result["meta_tags"]["title"][80], "from the view") << "views come after the pages, scripts last";
  EXPECT_EQ(result["audits"].size(), 80u) << "only pages are audited";
}

class SeoProjectTest : public projects::test::ModelTest {};

// The pages the preview serves are read; copies beside them are not.
TEST_F(SeoProjectTest, ReadsWhatThePreviewServesAndNotTheCopiesBesideIt) {
  const fs::path project = make_project("shop", Json::object(), false);
  const std::string page = "<title>Served</title>";
  write(project / "index.html", page);
  // Copies under backup folders, node_modules, hidden folders, keys and tokens are all left out,
  // so only two files are scanned.
  for (const char* copy : {"backup/v1/index.html", "node_modules/pkg/readme.html", ".git/x.html", ".cache/y.js",
                           "assets/backup/old.html", "keys/k.html", "tokens/t.html"}) {
    write(project / copy, "<title>Copy</title>");
  }
  // The upper-case .HTM extension still counts as a page. Both pages fail the same audits, so they
  // are ordered by path, and "about/page.HTM" comes before "index.html".
  write(project / "about/page.HTM", page);
  Json result = analyze_seo(context, "shop");
  EXPECT_EQ(result["meta_tags"]["title"], Json::array({"Served", "Served"})) << result.dump();
  EXPECT_EQ(result["files_scanned"], 2);
  EXPECT_EQ(result["audits"][0]["page"], "about/page.HTM");
  EXPECT_EQ(result["audits"][1]["page"], "index.html");

  // With a trip folder the preview serves that, and so the analysis reads it; a link
  // leading out of it is not followed.
  const fs::path trip = context.data / "shop_trip";
  write(trip / "index.html", "<title>Trip</title>");
  // outside.html links out of the trip folder and is not read. inside.html links within it and is
  // read, which gives the second "Trip" title.
  fs::create_symlink(project / "index.html", trip / "outside.html");
  fs::create_symlink(trip / "index.html", trip / "inside.html");
  result = analyze_seo(context, "shop");
  EXPECT_EQ(result["meta_tags"]["title"], Json::array({"Trip", "Trip"})) << result.dump();
  EXPECT_EQ(result["audits"][0]["page"], "index.html");
  EXPECT_EQ(result["audits"][1]["page"], "inside.html");
}

}  // namespace
}  // namespace orvex::sitetools
