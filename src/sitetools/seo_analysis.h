#pragma once
// The SEO panel's analysis of pages: titles, descriptions, keywords and social tags found,
// the most frequent heading words, and a score out of 100. Which files of a project are
// read is the business of seo_project.h.
#include <string>

#include "core/json_io.h"
#include "sitetools/page_facts.h"

namespace orvex::sitetools {

using Json = core::Json;

// Collects the tags and heading text of one page (or script) into `meta_tags` and `headings`.
void scan_page_facts(const PageFacts& page, Json& meta_tags, std::string& headings);
void scan_seo_text(const std::string& text, Json& meta_tags, std::string& headings);

// Up to 20 {word, count}: words of four or more ASCII letters, stop words left out, most
// frequent first, equal counts in the order the words first occur.
Json top_keywords(const std::string& headings);

// The five empty lists of `meta_tags`, in their order.
Json empty_meta_tags();

// success, meta_tags, top_keywords, files_scanned, has_title, has_description, seo_score.
Json seo_result(const Json& meta_tags, const std::string& headings, std::size_t files_scanned);

}  // namespace orvex::sitetools
