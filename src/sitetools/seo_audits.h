#pragma once
// Audits of one page with the ids and pass rules of the common page auditors' SEO checks
// (document-title, meta-description, is-crawlable, link-text, crawlable-anchors, image-alt,
// hreflang, canonical), and three pieces of advice beyond them (html-lang, viewport, one-h1).
// Each result names the elements at fault and says how to fix them.
#include <string>
#include <vector>

#include "core/json_io.h"
#include "sitetools/page_facts.h"

namespace orvex::sitetools {

using Json = core::Json;

// The audit ids, in the order results are given.
const std::vector<std::string>& seo_audit_ids();

// [{"id", "passed", "items": [elements at fault, as written], "fix": sentence, "" when passed}].
// `page_path` is the page's path in the served folder, "index.html" for the home page.
Json audit_page(const PageFacts& page, const std::string& page_path);

// {"page", "results"} entries ordered worst first: most failed audits, then by page path.
void order_worst_first(Json& audits);

}  // namespace orvex::sitetools
