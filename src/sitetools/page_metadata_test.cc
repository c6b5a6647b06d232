/*
 * Tests the page-text edits and then the span and splice helpers they rely on. Most cases hold a
 * page, the values sent and the exact expected text, so any byte changed outside the edited tags
 * fails.
 */
#include "sitetools/page_metadata.h"

#include <gtest/gtest.h>

#include "sitetools/html_positions.h"
#include "sitetools/panels.h"

namespace orvex::sitetools {
namespace {

// `what` names the case in failure output, since all cases run in one loop.
struct EditCase {
  const char* what;
  std::string page;
  Json values;
  std::string expected;
};

TEST(PageMetadata, MetaTagEditsChangeOnlyTagsWrittenTheExpectedWay) {
  // Cases cover what is left alone (tags written another way, tags in comments or scripts, content
  // before name) and what changes: a multi-line title becomes one line, every matching meta
  // changes, and values go in unescaped.
  const std::vector<EditCase> cases = {
      {"title across lines", "<head><title>Old\n  one</title></head>", {{"title", "New"}}, "<head><title>New</title></head>"},
      {"capital title stays", "<head><TITLE>Old</TITLE></head>", {{"title", "New"}}, "<head><TITLE>Old</TITLE></head>"},
      {"title with attributes stays", "<title lang=\"en\">Old</title>", {{"title", "New"}}, "<title lang=\"en\">Old</title>"},
      {"title in a comment or script stays",
       "<!-- <title>x</title> --><script>var s = '<title>y</title>';</script><title>z</title>", {{"title", "N"}},
       "<!-- <title>x</title> --><script>var s = '<title>y</title>';</script><title>N</title>"},
      {"description keeps the rest of the tag", "<meta name='description'  content=\"old\" data-x=1 >",
       {{"description", "New words"}}, "<meta name=\"description\" content=\"New words\" data-x=1 >"},
      {"empty description is replaced", "<meta name=\"description\" content=\"\">", {{"description", "D"}},
       "<meta name=\"description\" content=\"D\">"},
      {"content first is left alone", "<meta content=\"old\" name=\"description\">", {{"description", "D"}},
       "<meta content=\"old\" name=\"description\">"},
      {"every occurrence", "<meta name=\"author\" content=\"a\"><meta name=\"author\" content=\"b\">", {{"author", "Z"}},
       "<meta name=\"author\" content=\"Z\"><meta name=\"author\" content=\"Z\">"},
      {"values go in literally", "<title>x</title><meta name=\"keywords\" content=\"k\">",
       {{"title", "A & <b>"}, {"keywords", "a, b"}}, "<title>A & <b></title><meta name=\"keywords\" content=\"a, b\">"},
      {"nothing sent", "<title>x</title>", Json::object(), "<title>x</title>"},
  };
  for (const EditCase& c : cases) EXPECT_EQ(apply_meta_tags(c.page, c.values), c.expected) << c.what;
}

TEST(PageMetadata, SocialEditsLeaveTwitterTags) {
  const std::string page =
      "<meta property=\"og:title\" content=\"T\">\n<meta property=\"og:image\" content=\"\">\n"
      "<meta name=\"twitter:title\" content=\"T\">";
  // og_image replaces an empty content. twitter:title uses name and is in neither field list, so
  // it keeps T.
  EXPECT_EQ(apply_social_tags(page, {{"og_title", "New"}, {"og_image", "/a.png"}}),
            "<meta property=\"og:title\" content=\"New\">\n<meta property=\"og:image\" content=\"/a.png\">\n"
            "<meta name=\"twitter:title\" content=\"T\">");
}

TEST(PageMetadata, BreakpointElementHoldsOnlyTheSentVariablesInFixedOrder) {
  const std::string page = "<head><style id=\"orvex-responsive-vars\">\n  :root { --mobile-max: 767px; }\n</style>"
                           "<style>body{}</style></head>";
  // The old element's --mobile-max goes because the element is rewritten whole; the plain <style>
  // beside it stays.
  EXPECT_EQ(apply_breakpoints(page, {{"tablet_max", "900px"}}),
            "<head><style id=\"orvex-responsive-vars\">\n  :root {\n    --tablet-max: 900px;\n  }\n</style>"
            "<style>body{}</style></head>");
  // max_width is sent first but written last, following breakpoint_variables.
  EXPECT_EQ(breakpoint_style({{"max_width", "80rem"}, {"mobile_max", "600px"}}),
            "<style id=\"orvex-responsive-vars\">\n  :root {\n    --mobile-max: 600px;\n"
            "    --content-max-width: 80rem;\n  }\n</style>");
  const std::string other_id = "<style id='orvex-responsive-vars'>x</style>";
  // Single quotes make the start tag differ from the expected text, so nothing changes.
  EXPECT_EQ(apply_breakpoints(other_id, {{"tablet_max", "900px"}}), other_id);
}

// On the block the SEO panel brings, only the managed title changes; everything around
// the edited tags keeps its bytes.
TEST(PageMetadata, ManagedBlockTitleEditLeavesSocialTitlesAndOtherBytes) {
  // The CRLF line ends and a byte that is not valid UTF-8 must survive, since the edit splices
  // bytes rather than writing the page anew.
  const std::string page = "<!doctype html>\r\n<html><head>\n" + managed_meta_block() +
                           "</head>\r\n<body>\n<h1>Ünïcode \xff stays</h1></body></html>";
  const std::string edited = apply_meta_tags(page, {{"title", "Trails"}});
  std::string expected = page;
  const std::string old_title = "<title>Your Project Title</title>";
  // The expected text differs from the page only at the managed title.
  expected.replace(expected.find(old_title), old_title.size(), "<title>Trails</title>");
  EXPECT_EQ(edited, expected);
  // og:title and twitter:title keep the placeholder: the title edit touches only <title>, and the
  // meta edits name only description, keywords and author.
  EXPECT_NE(edited.find("<meta property=\"og:title\" content=\"Your Project Title\">"), std::string::npos);
  EXPECT_NE(edited.find("<meta name=\"twitter:title\" content=\"Your Project Title\">"), std::string::npos);
}

TEST(HtmlPositions, SpansPointAtTheWrittenTags) {
  const std::string page = "<p>a</p><title>x</title><TITLE>y</TITLE>";
  const auto spans = find_elements(page, "title");
  ASSERT_EQ(spans.size(), 2u);
  // Spans are byte offsets into the page as written, so the upper-case end tag comes back in its
  // own case.
  EXPECT_EQ(page.substr(spans[0].start, spans[0].end - spans[0].start), "<title>x</title>");
  EXPECT_EQ(page.substr(spans[1].end_tag_start, spans[1].end - spans[1].end_tag_start), "</TITLE>");
  EXPECT_EQ(find_elements("<head></head>", "head").size(), 1u);
  EXPECT_TRUE(find_elements("<p>no head written</p>", "head").empty()) << "implied elements are left out";
  // [1,2) becomes X and [4,6) is dropped: a + X + cd gives aXcd.
  EXPECT_EQ(apply_splices("abcdef", {{1, 2, "X"}, {4, 6, ""}}), "aXcd");
}

}  // namespace
}  // namespace orvex::sitetools
