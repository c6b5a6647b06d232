/*
 * Gathers SEO facts from parsed pages and turns them into the analysis result. scan_page_facts
 * appends titles and tag contents to the lists in meta_tags, and appends heading text to one
 * string, for however many pages the caller scans. seo_result then works out the keyword ranking
 * and the score from these totals. empty_meta_tags gives the starting object, so all five lists
 * are present even when no page fills them.
 */
#include "sitetools/seo_analysis.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/regex.h"
#include "core/text.h"

namespace orvex::sitetools {

namespace {

const std::set<std::string>& stop_words() {
  // A function-local static, so the set is built once. Every entry has four or more letters,
  // because shorter words never match the keyword pattern and so never reach the lookup.
  static const std::set<std::string> words = {
      "been", "from", "have", "here", "into", "just", "more", "page", "some", "than", "that",
      "them", "then", "this", "very", "were", "what", "when", "will", "with", "your", "about",
      "could", "their", "there", "these", "those", "where", "which", "would", "should"};
  return words;
}

// Non-empty contents of the meta tags whose `attribute` (name or property) is `key`, in any
// letter case, as browsers and crawlers match them.
void collect_meta(const PageFacts& page, const char* attribute, const std::string& key, Json& into) {
  for (const PageElement& meta : page.metas) {
    const auto named = meta.attribute(attribute);
    // Trimming and lower-casing make name=" DESCRIPTION " match. For this reason `key` must be
    // given in lower case.
    if (!named || core::ascii_lower(core::trim(*named)) != key) continue;
    const auto content = meta.attribute("content");
    // Tags with empty content are skipped, so they add nothing to the score.
    if (content && !content->empty()) into.push_back(*content);
  }
}

}  // namespace

void scan_page_facts(const PageFacts& page, Json& meta_tags, std::string& headings) {
  for (const PageElement& title : page.titles) {
    if (!title.text.empty()) meta_tags["title"].push_back(title.text);
  }
  collect_meta(page, "name", "description", meta_tags["description"]);
  collect_meta(page, "name", "keywords", meta_tags["keywords"]);
  collect_meta(page, "property", "og:title", meta_tags["og_title"]);
  collect_meta(page, "property", "og:description", meta_tags["og_description"]);
  // The leading space keeps the last word of one heading apart from the first word of the next.
  for (const PageElement& heading : page.headings) headings += " " + heading.text;
}

void scan_seo_text(const std::string& text, Json& meta_tags, std::string& headings) {
  scan_page_facts(read_page(text), meta_tags, headings);
}

Json top_keywords(const std::string& headings) {
  static const core::Regex word("\\b[a-z]{4,}\\b");
  // `index` maps each word to its slot in `counts`. Because `counts` keeps first-seen order, the
  // stable_sort below breaks ties by first occurrence.
  std::vector<std::pair<std::string, int>> counts;  // first-occurrence order
  std::map<std::string, std::size_t> index;
  for (const auto& match : word.find_all(core::ascii_lower(headings))) {
    const std::string w = match.group(0);
    if (stop_words().contains(w)) continue;
    auto [it, fresh] = index.emplace(w, counts.size());
    if (fresh) counts.emplace_back(w, 0);
    ++counts[it->second].second;
  }
  std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  Json top = Json::array();
  for (std::size_t i = 0; i < counts.size() && i < 20; ++i) {
    top.push_back(Json{{"word", counts[i].first}, {"count", counts[i].second}});
  }
  return top;
}

Json empty_meta_tags() {
  Json meta_tags = Json::object();
  for (const char* member : {"title", "description", "keywords", "og_title", "og_description"}) {
    meta_tags[member] = Json::array();
  }
  return meta_tags;
}

Json seo_result(const Json& meta_tags, const std::string& headings, std::size_t files_scanned) {
  const bool has_title = !meta_tags["title"].empty(), has_description = !meta_tags["description"].empty();
  // Title gives 40, description 30, keywords 10, and either Open Graph list 20, for a maximum of
  // 100. For example, a title plus og:title scores 40 + 20 = 60.
  int score = (has_title ? 40 : 0) + (has_description ? 30 : 0) + (meta_tags["keywords"].empty() ? 0 : 10);
  if (!meta_tags["og_title"].empty() || !meta_tags["og_description"].empty()) score += 20;
  Json result = Json::object();
  result["success"] = true;
  result["meta_tags"] = meta_tags;
  result["top_keywords"] = top_keywords(headings);
  result["files_scanned"] = files_scanned;
  result["has_title"] = has_title;
  result["has_description"] = has_description;
  result["seo_score"] = score;
  return result;
}

}  // namespace orvex::sitetools
