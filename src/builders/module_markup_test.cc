/*
 * Tests render_module through a table of cases, each holding a module written as JSON text, an
 * export kind, and substrings that must or must not appear in the markup. Separate tests cover how
 * UrlMap rewrites addresses in the site export and how render_page_document wraps modules in the
 * page shell. The checks match fragments rather than whole output, so unrelated markup can change
 * without breaking them.
 */
#include "builders/module_markup.h"

#include <gtest/gtest.h>

namespace orvex::builders {
namespace {

struct MarkupCase {
  // The name is used as the instance name, so it must suit a gtest test name: letters, digits and
  // underscores.
  const char* name;
  const char* module;  // JSON
  ExportKind kind;
  std::vector<std::string> present;
  std::vector<std::string> absent;
};

class ModuleMarkupTable : public ::testing::TestWithParam<MarkupCase> {};

// Each module is rendered with the default empty UrlMap, so no address is rewritten in these
// cases.
TEST_P(ModuleMarkupTable, RendersTheDocumentedMarkup) {
  const MarkupCase& c = GetParam();
  const std::string html = render_module(Json::parse(c.module), c.kind);
  // A failure prints the fragment and the whole markup.
  for (const std::string& part : c.present) EXPECT_NE(html.find(part), std::string::npos) << part << "\n" << html;
  for (const std::string& part : c.absent) EXPECT_EQ(html.find(part), std::string::npos) << part << "\n" << html;
}

// Short names for the two kinds keep the table rows compact.
const ExportKind kSite = ExportKind::kSite;
const ExportKind kPage = ExportKind::kPage;

// A module with no type renders as text, and an empty button style is green because only primary
// is blue. The row case skips its null and empty children, nests a second row and shows no class
// for its own layoutClass. A page export turns navigation into a placeholder, and a form with no
// action gets both the submit guard and the warning box. A code screenshot with an empty title has
// no heading, and its hotspots default to the rect shape, Hotspot alt text and Info titles.
INSTANTIATE_TEST_SUITE_P(
    Types, ModuleMarkupTable,
    ::testing::Values(
        MarkupCase{"text_defaults", R"({"type":"text"})", kSite,
                   {"<div style=\"font-size: 16px; text-align: left; margin: 20px 0;\"></div>"}, {"class="}},
        MarkupCase{"text_is_html_with_layout", R"({"content":"<b>Hi</b>","fontSize":"20px","layoutClass":"  wide  "})",
                   kSite, {"<div class=\"wide\" style=\"font-size: 20px;", "><b>Hi</b></div>"}, {}},
        MarkupCase{"button_without_style_is_blue", R"({"type":"button"})", kSite,
                   {"<a href=\"#\"", "background: #007bff", ">Button</a>"}, {"#28a745"}},
        MarkupCase{"button_secondary_is_green", R"({"type":"button","style":"secondary"})", kSite, {"#28a745"}, {"#007bff"}},
        MarkupCase{"button_empty_style_is_green", R"({"type":"button","style":""})", kSite, {"#28a745"}, {}},
        MarkupCase{"link_blank_gets_rel", R"({"type":"link","url":"https://a.example","target":"_blank","underline":false})",
                   kSite, {"target=\"_blank\" rel=\"noopener noreferrer\"", "text-decoration: none", ">Click here</a>"}, {}},
        MarkupCase{"link_self_underlined", R"({"type":"link"})", kSite,
                   {"target=\"_self\"", "color: #007bff", "text-decoration: underline"}, {"rel="}},
        MarkupCase{"image", R"({"type":"image","src":"a.png","caption":"Cap"})", kSite,
                   {"<figure style=\"margin: 20px 0;\"><img src=\"a.png\" alt=\"Cap\"", "<figcaption>Cap</figcaption>"}, {}},
        MarkupCase{"row_skips_empty_children_and_nests",
                   R"({"type":"row","layoutClass":"x","children":[{"type":"text","content":"A"},null,{},
                      {"type":"row","children":[{"type":"button","text":"B"}]}]})",
                   kSite, {"display: flex; gap: 20px", ">A</div></div>", ">B</a></div></div></div>"}, {"class=\"x\""}},
        MarkupCase{"navigation_site", R"({"type":"navigation","items":[{"label":"Home","url":"index.html"},{}]})", kSite,
                   {"<nav style=\"background: #2c3e50;", "<a href=\"index.html\" style=\"color: #ffffff;", ">Home</a>", ">Link</a>"}, {}},
        MarkupCase{"navigation_page_is_placeholder", R"({"type":"navigation"})", kPage,
                   {"<div style=\"margin: 20px 0;\">[navigation module]</div>"}, {"<nav"}},
        MarkupCase{"page_export_drops_layout", R"({"type":"text","layoutClass":"wide"})", kPage, {"<div style="}, {"wide"}},
        MarkupCase{"unknown_type", R"({"type":"video"})", kSite, {"[video module]"}, {}},
        MarkupCase{"form_empty_action_warns_and_blocks",
                   R"({"type":"form","layoutClass":"narrow","fields":[{"label":"Email","name":"email","type":"email","required":true},
                      {"name":"msg","type":"textarea"}]})",
                   kSite, {"class=\"module-form narrow\"", "method=\"POST\"", "Form action URL not set!",
                           " Form action URL not configured", "This form needs a server endpoint to receive submissions.",
                           ">Email *</label>", "<input type=\"email\" name=\"email\" placeholder=\"\" required",
                           "<textarea name=\"msg\"", ">Submit</button>"}, {}},
        MarkupCase{"form_with_action_has_no_warning", R"({"type":"form","action":"/send","method":"GET"})", kSite,
                   {"action=\"/send\" method=\"GET\""}, {"not configured"}},
        MarkupCase{"code_screenshot_without_image",
                   R"({"type":"code-screenshot","id":"cs","hotspots":[{"title":"T","explanation":"E","code":"x=1"}]})", kSite,
                   {"No image set", "id=\"popup-cs-0\" class=\"code-screenshot-popup\"", "<h4 style=\"margin: 0;\">T</h4>",
                    "<pre", "<code>x=1</code>", "<h3 style=\"text-align: center;\">Code Screenshot</h3>", "<script>"},
                   {"Click highlighted areas", "<map", "usemap"}},
        MarkupCase{"code_screenshot_with_image",
                   R"({"type":"code-screenshot","imageUrl":"s.png","imageWidth":600,"title":"",
                      "hotspots":[{"coords":"1,2,3,4"},{"shape":"circle","title":"Two"}]})", kSite,
                   {"max-width: 600px", "<img src=\"s.png\" usemap=\"#map-code-screenshot\"",
                    "<map name=\"map-code-screenshot\"><area shape=\"rect\" coords=\"1,2,3,4\" "
                    "data-popup=\"popup-code-screenshot-0\" alt=\"Hotspot\"",
                    "data-popup=\"popup-code-screenshot-1\" alt=\"Two\"", ">Info</h4>", " Click highlighted areas for details"},
                   {"<h3", "<pre"}}),
    [](const ::testing::TestParamInfo<MarkupCase>& info) { return std::string(info.param.name); });

// The first URL is set twice, so it keeps its first place and the later path is used.
TEST(UrlMap, ReplacesEveryOccurrenceAndTheLaterPathWins) {
  UrlMap urls;
  urls.set("https://i.example/a.jpg", "images/imgbb_0.jpg");
  urls.set("https://x.example/b.png", "images/b.png");
  urls.set("https://i.example/a.jpg", "images/external_2.jpg");
  const Json text = {{"type", "text"}, {"content", "<img src=\"https://i.example/a.jpg\"> and https://i.example/a.jpg"}};
  const std::string html = render_module(text, ExportKind::kSite, urls);
  // Both the src attribute and the bare address in the text are replaced.
  EXPECT_NE(html.find("<img src=\"images/external_2.jpg\"> and images/external_2.jpg"), std::string::npos) << html;

  const Json image = {{"type", "image"}, {"src", "https://x.example/b.png"}};
  // An image src is looked up by exact match.
  EXPECT_NE(render_module(image, ExportKind::kSite, urls).find("src=\"images/b.png\""), std::string::npos);
  // The page export keeps addresses as stored.
  EXPECT_NE(render_module(image, ExportKind::kPage, urls).find("src=\"https://x.example/b.png\""), std::string::npos);
}

TEST(PageDocument, WrapsModulesInTheContainerWithTitleAndDescription) {
  const Json page = {{"title", "About us"}, {"description", "Who we are"}};
  // Modules without a type render as text blocks.
  const std::string html =
      render_page_document(page, {Json{{"content", "one"}}, Json{{"content", "two"}}}, ExportKind::kSite);
  // rfind from position 0 tests that the document starts with the doctype.
  EXPECT_EQ(html.rfind("<!DOCTYPE html>\n<html lang=\"en\">", 0), 0u);
  for (const char* part : {"<meta charset=\"UTF-8\">", "content=\"width=device-width, initial-scale=1.0\"",
                           "<title>About us</title>", "<meta name=\"description\" content=\"Who we are\">",
                           "<link rel=\"stylesheet\" href=\"css/modules-styles.css\">",
                           "font-family: system-ui, -apple-system, sans-serif", "max-width: 1200px; margin: 0 auto; padding: 20px;",
                           "<div class=\"module-container\">"}) {
    EXPECT_NE(html.find(part), std::string::npos) << part;
  }
  // Modules appear in the order given.
  EXPECT_LT(html.find(">one</div>"), html.find(">two</div>"));
  // An empty page falls back to the title Page, and an empty module list still gives a full
  // document.
  EXPECT_NE(render_page_document(Json::object(), {}, ExportKind::kPage).find("<title>Page</title>"), std::string::npos);
}

}  // namespace
}  // namespace orvex::builders
