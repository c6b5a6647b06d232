#include "sitetools/seo_analysis.h"

#include <gtest/gtest.h>

#include "support/server_fixture.h"

namespace orvex::sitetools {
namespace {

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  core::write_text_file(path, text);
}

TEST(SeoAnalysis, FindsTagsWrittenInTheExpectedOrderAndScores) {
  orvex::testing::TempDir dir;
  write(dir.path() / "index.html",
        "<HEAD><Title lang=en>\n  My <b>Site</b>\n</Title>"
        "<META NAME='og:x' content='no'><meta property=\"og:title\" content=\"Share me\">"
        "<meta content=\"content first\" name=\"description\"><meta name=\"description\" content=\"\">"
        "<meta name=\"keywords\" content=''></HEAD>");
  write(dir.path() / "src" / "App.jsx", "export default () => <h1>Mountain Trails</h1>;");
  write(dir.path() / "src" / "other.js", "const s = '<title></title>';");
  write(dir.path() / "notes.txt", "<title>not scanned</title>");
  const Json result = analyze_seo(dir.path());
  EXPECT_EQ(result["meta_tags"]["title"], Json::array({"My Site"}));
  EXPECT_EQ(result["meta_tags"]["description"], Json::array()) << "content first, and empty content, are not found";
  EXPECT_EQ(result["meta_tags"]["og_title"], Json::array({"Share me"}));
  EXPECT_EQ(result["files_scanned"], 3);
  EXPECT_EQ(result["has_title"], true);
  EXPECT_EQ(result["has_description"], false);
  EXPECT_EQ(result["seo_score"], 60) << "title and Open Graph, no description";
  std::vector<std::string> members;
  for (const auto& item : result.items()) members.push_back(item.key());
  EXPECT_EQ(members, (std::vector<std::string>{"success", "meta_tags", "top_keywords", "files_scanned", "has_title",
                                                "has_description", "seo_score"}));
}

TEST(SeoAnalysis, KeywordsCountHeadingWordsWithoutStopWords) {
  Json meta = Json::object();
  std::string headings;
  scan_seo_text("<h2 class=x>Mountain Trails</h2><p>ignored words</p><h3>\nmountain views, <em>trails</em></h3>"
                "<h1>With your code2 snake_case data</h1>",
                meta, headings);
  EXPECT_EQ(top_keywords(headings), Json::parse(R"([{"word":"mountain","count":2},{"word":"trails","count":2},
            {"word":"views","count":1},{"word":"data","count":1}])"));
  std::string many;
  for (char c = 'a'; c <= 'z'; ++c) many += std::string(" word") + c + c;
  EXPECT_EQ(top_keywords(many).size(), 20u);
}

TEST(SeoAnalysis, CountsEveryFileButReadsTheFirstFifty) {
  orvex::testing::TempDir dir;
  for (int i = 0; i < 80; ++i) write(dir.path() / ("p" + std::to_string(i) + ".html"), "<title>t</title>");
  write(dir.path() / "app.js", "<title>from the script</title>");
  const Json result = analyze_seo(dir.path());
  EXPECT_EQ(result["files_scanned"], 81);
  EXPECT_EQ(result["meta_tags"]["title"].size(), 50u);
  EXPECT_EQ(seo_files(dir.path()).back().filename(), "app.js") << "scripts come after the pages";
}

}  // namespace
}  // namespace orvex::sitetools
