/*
 * Runs audit_page over a corpus of pages that each differ from a good page in one way. Each page
 * must fail exactly its listed audits, give a fix sentence exactly when an audit fails, and give
 * empty items when it passes. Further tests pin the items to the faulty elements as they are
 * written, including how long elements are cut by bytes. The last test checks that
 * order_worst_first puts the pages with the most failures first and breaks ties by page path.
 */
#include "sitetools/seo_audits.h"

#include <gtest/gtest.h>

#include <set>

#include "core/text.h"

namespace orvex::sitetools {
namespace {

// A head that passes the title, description and viewport audits. It has one title, a non-blank
// description and a viewport with width=device-width.
const std::string kHead =
    "<meta charset=\"utf-8\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<title>Trail Shop</title>\n<meta name=\"description\" content=\"Boots and maps for the trail.\">\n";
// A body with one h1, a link with descriptive text and a crawlable address, and an image with alt
// text, so that all body audits pass.
const std::string kBody =
    "<h1>Trail Shop</h1>\n<p><a href=\"/hours.html\">Opening hours</a></p>\n<img src=\"boots.jpg\" alt=\"Boots\">\n";

// Wraps head and body in a full document. The `html` argument lets a variant change the lang
// attribute or drop it.
std::string page(const std::string& head, const std::string& body, const std::string& html = "<html lang=\"en\">") {
  return "<!doctype html>\n" + html + "\n<head>\n" + head + "</head>\n<body>\n" + body + "</body>\n</html>\n";
}

// `failing` holds the audit ids expected to fail, and every other id must pass. `page_path` is
// left at the home page except in the canonical cases, which audit the page as "about.html".
struct Variant {
  std::string name, html;
  std::set<std::string> failing;
  std::string page_path = "index.html";
};

// Pages that differ from a good one in one thing, and the audits that thing fails.
std::vector<Variant> corpus() {
  // Every tag and attribute name is in capitals, with some attributes unquoted or single-quoted
  // and lang="EN". The variant expects no failures, so names and the language code must be matched
  // without regard to case.
  const std::string upper = "<!DOCTYPE HTML>\n<HTML LANG=\"EN\">\n<HEAD>\n<META CHARSET=UTF-8>\n"
                            "<META NAME=VIEWPORT CONTENT=\"width=device-width\">\n<TITLE>Trail Shop</TITLE>\n"
                            "<META NAME='Description' CONTENT='Boots.'>\n</HEAD>\n<BODY>\n<H1>Shop</H1>\n"
                            "<A HREF=\"/hours.html\">Opening hours</A>\n<IMG SRC=\"b.jpg\" ALT=\"Boots\">\n</BODY>\n</HTML>\n";
  // An absolute canonical address that ends in about.html. It passes only for a page audited as
  // "about.html".
  const std::string canonical = "<link rel=\"canonical\" href=\"https://shop.example/about.html\">\n";
  // The variants trace the edges. A page with no html tag fails only html-lang. An empty head
  // fails five audits, while absent links, images and link tags pass their audits. Generic text
  // passes on nofollow and in-page links. A canonical pointing at the home page fails for
  // about.html, yet the home page's canonical to the bare root passes.
  return {
      {"good page, no keywords and no social tags", page(kHead, kBody), {}},
      {"noindex,nofollow", page(kHead + "<meta name=\"robots\" content=\"noindex,nofollow\">", kBody), {"is-crawlable"}},
      {"robots none in capitals", page(kHead + "<META NAME=\"ROBOTS\" CONTENT=\" None \">", kBody), {"is-crawlable"}},
      {"noindex for one crawler", page(kHead + "<meta name=\"googlebot\" content=\"noindex\">", kBody), {"is-crawlable"}},
      {"robots that allow", page(kHead + "<meta name=\"robots\" content=\"index, follow\">", kBody), {}},
      {"image without alt", page(kHead, kBody + "<img src=\"map.png\">"), {"image-alt"}},
      {"decorative and labelled images", page(kHead, kBody + "<img src=\"l.png\" alt=\"\"><img src=\"m.png\" role=\"presentation\">"
                                                   "<img src=\"n.png\" aria-label=\"Map\">"), {}},
      {"no lang", page(kHead, kBody, "<html>"), {"html-lang"}},
      {"no html tag", core::replace_all(core::replace_all(page(kHead, kBody), "<html lang=\"en\">", ""), "</html>", ""),
       {"html-lang"}},
      {"lang that is no language code", page(kHead, kBody, "<html lang=\"english\">"), {"html-lang"}},
      {"no h1", page(kHead, "<h2>Boots</h2>"), {"one-h1"}},
      {"two h1", page(kHead, kBody + "<h1>Maps</h1>"), {"one-h1"}},
      {"click here", page(kHead, kBody + "<a href=\"/maps.html\">click here</a>"), {"link-text"}},
      {"read more across lines", page(kHead, kBody + "<a href=\"/maps.html\">  Read\n  <b>more</b> </a>"), {"link-text"}},
      {"More in capitals", page(kHead, kBody + "<a href=\"https://maps.example/\">More</a>"), {"link-text"}},
      {"generic text on nofollow and in-page links", page(kHead, kBody + "<a href=\"/x\" rel=\"nofollow\">here</a>"
                                                                        "<a href=\"#top\">more</a>"), {}},
      {"javascript: link", page(kHead, kBody + "<a href=\"javascript:openMenu()\">Menu</a>"), {"crawlable-anchors"}},
      {"javascript:void(0) link", page(kHead, kBody + "<a href=\" JavaScript:void(0)\">Menu</a>"), {"crawlable-anchors"}},
      {"link without href", page(kHead, kBody + "<a onclick=\"openMenu()\">Menu</a>"), {"crawlable-anchors"}},
      {"file: link", page(kHead, kBody + "<a href=\"file:///home/me/shop.html\">Shop</a>"), {"crawlable-anchors"}},
      {"named anchor, control, mail link", page(kHead, kBody + "<a name=\"top\"></a><a role=\"button\">Menu</a>"
                                                             "<a href=\"mailto:shop@example.org\">Write to us</a>"), {}},
      {"link with an image only", page(kHead, kBody + "<a href=\"/\"><img src=\"logo.png\" alt=\"Home\"></a>"), {}},
      {"link with an image only, no alt", page(kHead, kBody + "<a href=\"/\"><img src=\"logo.png\"></a>"), {"image-alt"}},
      {"description content first", page(core::replace_all(kHead, "name=\"description\" content=\"Boots and maps for the trail.\"",
                                                           "content=\"Boots and maps for the trail.\" name=\"description\""), kBody), {}},
      {"empty description", page(core::replace_all(kHead, "Boots and maps for the trail.", " "), kBody), {"meta-description"}},
      {"description only in a comment",
       page(core::replace_all(kHead, "<meta name=\"description\"", "<!-- <meta name=\"description\"") + " -->", kBody),
       {"meta-description"}},
      {"empty head", "<!doctype html><html><head></head><body></body></html>",
       {"document-title", "meta-description", "html-lang", "viewport", "one-h1"}},
      {"duplicate titles", page(kHead + "<title>Your Project Title</title>", kBody), {"document-title"}},
      {"blank title", page(core::replace_all(kHead, "Trail Shop", " \n "), kBody), {"document-title"}},
      {"upper-case tags", upper, {}},
      {"no viewport", page(core::replace_all(kHead, "name=\"viewport\"", "name=\"theme-color\""), kBody), {"viewport"}},
      {"viewport without width", page(core::replace_all(kHead, "width=device-width, initial-scale=1", "user-scalable=no"),
                                      kBody), {"viewport"}},
      {"valid hreflang", page(kHead + "<link rel=\"alternate\" hreflang=\"de-CH\" href=\"https://shop.example/de/\">"
                                      "<link rel=\"Alternate\" hreflang=\"x-default\" href=\"https://shop.example/\">", kBody), {}},
      {"hreflang not a language", page(kHead + "<link rel=\"alternate\" hreflang=\"german\" href=\"https://shop.example/de/\">",
                                       kBody), {"hreflang"}},
      {"hreflang relative address", page(kHead + "<link rel=\"alternate\" hreflang=\"de\" href=\"/de/\">", kBody), {"hreflang"}},
      {"canonical to itself", page(kHead + canonical, kBody), {}, "about.html"},
      {"canonical relative", page(kHead + "<link rel=\"canonical\" href=\"/about.html\">", kBody), {"canonical"}, "about.html"},
      {"canonical twice", page(kHead + canonical + "<link rel=\"canonical\" href=\"https://shop.example/b.html\">", kBody),
       {"canonical"}, "about.html"},
      {"canonical to the home page", page(kHead + "<link rel=\"canonical\" href=\"https://shop.example/\">", kBody),
       {"canonical"}, "about.html"},
      {"home page canonical to the root", page(kHead + "<link rel=\"canonical\" href=\"https://shop.example\">", kBody), {}},
  };
}

// The results for each page are checked one by one in the fixed audit order, with SCOPED_TRACE
// naming the variant whenever a check fails.
TEST(SeoAudits, EachVariantFailsExactlyItsAudits) {
  for (const Variant& variant : corpus()) {
    SCOPED_TRACE(variant.name);
    const Json results = audit_page(read_page(variant.html), variant.page_path);
    // There is one result per audit id even when the page lacks the elements an audit looks at.
    ASSERT_EQ(results.size(), seo_audit_ids().size());
    for (std::size_t i = 0; i < results.size(); ++i) {
      const Json& result = results[i];
      EXPECT_EQ(result["id"], seo_audit_ids()[i]);
      const bool should_fail = variant.failing.contains(result["id"].get<std::string>());
      EXPECT_EQ(result["passed"], !should_fail) << result.dump();
      // A failed audit must carry a fix sentence, and a passed audit must carry the empty string.
      EXPECT_EQ(result["fix"].get<std::string>().empty(), !should_fail) << "a fix is said exactly when it fails";
      if (!should_fail) {
        // A passed audit lists no elements at all, not even elements that are merely unusual.
        EXPECT_EQ(result["items"], Json::array());
      }
    }
  }
}

// Audits the html as the home page and returns the result with the given id, or a null Json when
// no result has that id.
Json result_of(const std::string& html, const std::string& id) {
  for (const Json& result : audit_page(read_page(html), "index.html")) {
    if (result["id"] == id) return result;
  }
  return nullptr;
}

TEST(SeoAudits, ItemsAreTheElementsAtFaultAsWritten) {
  // The element has unquoted and single-quoted attributes, and the item must reproduce it byte for
  // byte, not in a normalised form.
  const std::string robots = "<META name=robots content='noindex, nofollow'>";
  EXPECT_EQ(result_of(page(kHead + robots, kBody), "is-crawlable")["items"], Json::array({robots}));
  // The item covers the whole anchor, inner markup included, not only its text.
  const std::string vague = "<a href=\"/maps.html\" class=x>click <em>here</em></a>";
  EXPECT_EQ(result_of(page(kHead, kBody + vague), "link-text")["items"], Json::array({vague}));
  // Both faulty anchors are listed in document order: one with a script address and one with no
  // href.
  EXPECT_EQ(result_of(page(kHead, kBody + "<a href=\"javascript:go()\">Go</a><a>Stay</a>"), "crawlable-anchors")["items"],
            Json::array({"<a href=\"javascript:go()\">Go</a>", "<a>Stay</a>"}));
  // Only the second title is listed. The first one, from kHead, is not at fault.
  EXPECT_EQ(result_of(page(kHead + "<title>Second</title>", kBody), "document-title")["items"],
            Json::array({"<title>Second</title>"}));
  EXPECT_EQ(result_of(page(kHead, kBody, "<html class=\"no-js\">"), "html-lang")["items"],
            Json::array({"<html class=\"no-js\">"}));
  // A long element is cut on a character boundary: here the 200th byte starts an "é".
  const std::string start = "<a href=\"javascript:x()\">", filler(199 - start.size(), 'a');
  EXPECT_EQ(result_of(page(kHead, kBody + start + filler + "\xc3\xa9\xc3\xa9</a>"), "crawlable-anchors")["items"],
            Json::array({start + filler + "\xe2\x80\xa6"}));
}

TEST(SeoAudits, WorstPagesComeFirst) {
  Json audits = Json::array();
  // Expected failures: z.html fails five audits (title, description, lang, viewport, h1), and
  // m.html fails three (one-h1, link-text, crawlable-anchors). a.html and b.html fail none, so the
  // path decides between them and a comes before b.
  const std::vector<std::pair<std::string, std::string>> pages = {
      {"b.html", page(kHead, kBody)}, {"z.html", "<p>nothing</p>"}, {"a.html", page(kHead, kBody)},
      {"m.html", page(kHead, "<a href=\"javascript:x()\">here</a>")}};
  // Each entry has the same {"page", "results"} shape that analyze_served_folder builds.
  for (const auto& [path, html] : pages) audits.push_back(Json{{"page", path}, {"results", audit_page(read_page(html), path)}});
  order_worst_first(audits);
  std::vector<std::string> order;
  for (const Json& entry : audits) order.push_back(entry["page"]);
  EXPECT_EQ(order, (std::vector<std::string>{"z.html", "m.html", "a.html", "b.html"}));
}

}  // namespace
}  // namespace orvex::sitetools
