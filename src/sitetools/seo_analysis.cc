#include "sitetools/seo_analysis.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/regex.h"
#include "core/text.h"

namespace orvex::sitetools {

namespace {

using core::Regex;
constexpr unsigned kTagFlags = Regex::kIgnoreCase | Regex::kDotAll;

const std::set<std::string>& stop_words() {
  static const std::set<std::string> words = {
      "been", "from", "have", "here", "into", "just", "more", "page", "some", "than", "that",
      "them", "then", "this", "very", "were", "what", "when", "will", "with", "your", "about",
      "could", "their", "there", "these", "those", "where", "which", "would", "should"};
  return words;
}

std::string strip_tags(const std::string& text) {
  static const Regex tags("<[^>]+>", Regex::kDotAll);
  return core::trim(tags.replace_all(text, ""));
}

// Contents of `<meta {attribute}="{key}" content="...">` written in that attribute order.
void collect_meta(const std::string& text, const std::string& attribute, const std::string& key, Json& into) {
  const Regex pattern("<meta\\s+" + attribute + "=[\"']" + key + "[\"']\\s+content=[\"']([^\"']*)[\"']", kTagFlags);
  for (const auto& match : pattern.find_all(text)) {
    if (!match.group(1).empty()) into.push_back(match.group(1));
  }
}

bool ends_with_any(const fs::path& path, const std::string& suffix) {
  return core::ends_with(path.filename().string(), suffix);
}

}  // namespace

std::vector<fs::path> seo_files(const fs::path& project_dir) {
  std::vector<fs::path> all;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(project_dir, fs::directory_options::skip_permission_denied, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file(error)) all.push_back(it->path());
  }
  std::vector<fs::path> ordered;
  for (const char* suffix : {".html", ".jsx", ".js"}) {
    for (const fs::path& path : all) {
      if (ends_with_any(path, suffix)) ordered.push_back(path);
    }
  }
  return ordered;
}

void scan_seo_text(const std::string& text, Json& meta_tags, std::string& headings) {
  static const Regex title("<title[^>]*>(.*?)</title>", kTagFlags);
  static const Regex heading("<h([1-6])[^>]*>(.*?)</h\\1>", kTagFlags);
  for (const auto& match : title.find_all(text)) {
    std::string inner = strip_tags(match.group(1));
    if (!inner.empty()) meta_tags["title"].push_back(inner);
  }
  collect_meta(text, "name", "description", meta_tags["description"]);
  collect_meta(text, "name", "keywords", meta_tags["keywords"]);
  collect_meta(text, "property", "og:title", meta_tags["og_title"]);
  collect_meta(text, "property", "og:description", meta_tags["og_description"]);
  for (const auto& match : heading.find_all(text)) headings += " " + strip_tags(match.group(2));
}

Json top_keywords(const std::string& headings) {
  static const Regex word("\\b[a-z]{4,}\\b");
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

Json analyze_seo(const fs::path& project_dir) {
  Json meta_tags = Json::object();
  for (const char* member : {"title", "description", "keywords", "og_title", "og_description"}) {
    meta_tags[member] = Json::array();
  }
  const std::vector<fs::path> files = seo_files(project_dir);
  std::string headings;
  for (std::size_t i = 0; i < files.size() && i < kSeoFilesRead; ++i) {
    auto text = core::read_text_file(files[i]);
    if (text) scan_seo_text(core::utf8_drop_invalid(*text), meta_tags, headings);
  }
  const bool has_title = !meta_tags["title"].empty(), has_description = !meta_tags["description"].empty();
  int score = (has_title ? 40 : 0) + (has_description ? 30 : 0) + (meta_tags["keywords"].empty() ? 0 : 10);
  if (!meta_tags["og_title"].empty() || !meta_tags["og_description"].empty()) score += 20;
  Json result = Json::object();
  result["success"] = true;
  result["meta_tags"] = meta_tags;
  result["top_keywords"] = top_keywords(headings);
  result["files_scanned"] = files.size();
  result["has_title"] = has_title;
  result["has_description"] = has_description;
  result["seo_score"] = score;
  return result;
}

}  // namespace orvex::sitetools
