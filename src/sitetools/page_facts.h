#pragma once
// What the SEO analysis and the audits need to know of one page, read by an HTML parser
// the way a browser reads it: tag and attribute names in any case, attributes in any order
// and quoting, character references decoded, text in comments and scripts left out.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvex::sitetools {

struct PageElement {
  std::string tag;     // lower case: "title", "meta", "a", "img", "h2", ...
  std::string source;  // the element as written in the page, shortened to a line's worth
  std::vector<std::pair<std::string, std::string>> attributes;  // names lower case, values decoded
  std::string text;    // its text (a title's with tags taken out), trimmed

  // The attribute's value, or nothing when the element does not have it.
  std::optional<std::string> attribute(std::string_view name) const;
};

struct PageFacts {
  std::optional<PageElement> html;  // the <html> start tag when the page writes one
  std::vector<PageElement> titles;  // HTML titles (an SVG's <title> is not the page's)
  std::vector<PageElement> metas;
  std::vector<PageElement> links;   // <link> elements
  std::vector<PageElement> anchors;
  std::vector<PageElement> images;
  std::vector<PageElement> headings;  // h1 to h6, in document order
};

// Throws std::runtime_error when the parser gives up.
PageFacts read_page(std::string_view html);

}  // namespace orvex::sitetools
