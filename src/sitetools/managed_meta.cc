/*
 * Moves a page's own title and managed meta tags out of its text and into the SEO panel's block.
 * take_page_meta reads titles and then meta tags into a PageMeta, which gathers the first value of
 * each kind and the byte range of every tag taken. removals turns those ranges into splices that
 * also drop lines left empty, and filled_block swaps each placeholder line of the template for the
 * page's value or a fallback. The page text must stay the same between reading and splicing, since
 * every range is a byte offset into it.
 */
#include "sitetools/managed_meta.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "core/text.h"
#include "sitetools/html_positions.h"

namespace orvex::sitetools {

namespace {

// One meta line of the block: the attribute naming it, its name and its placeholder.
struct MetaLine {
  // Either "name" or "property"; together with key it must match the template's line byte for
  // byte, since filled_block finds the placeholder line by its full text.
  const char* attribute;
  const char* key;
  const char* placeholder;
  const char* fallback;  // the page's own "title" or "description" when it has no tag of this kind
};

// Lines are kept in block order; line_of returns the first line whose key a tag names, and
// filled_block visits them in this order.
const std::vector<MetaLine>& meta_lines() {
  static const std::vector<MetaLine> lines = {
      {"name", "viewport", "width=device-width, initial-scale=1.0", nullptr},
      {"name", "description", "Your project description here", nullptr},
      {"name", "keywords", "web, development, project", nullptr},
      {"name", "author", "", nullptr},
      {"property", "og:title", "Your Project Title", "title"},
      {"property", "og:description", "Your project description here", "description"},
      {"property", "og:type", "website", nullptr},
      {"property", "og:image", "", nullptr},
      {"name", "twitter:card", "summary_large_image", nullptr},
      {"name", "twitter:title", "Your Project Title", "title"},
      {"name", "twitter:description", "Your project description here", "description"}};
  return lines;
}

// Only the first attribute of that name counts; stored names are lower case, so `name` must be
// given in lower case.
std::optional<std::string> attribute_of(const ElementSpan& span, const std::string& name) {
  for (const auto& [key, value] : span.attributes) {
    if (key == name) return value;
  }
  return std::nullopt;
}

// Escapes & before the quote so the &quot; it adds is not escaped again: a"b&c becomes
// a&quot;b&amp;c.
std::string attribute_text(const std::string& value) {
  return core::replace_all(core::replace_all(value, "&", "&amp;"), "\"", "&quot;");
}

// The block line the meta tag stands for, or nullptr; `charset` for <meta charset>.
const MetaLine* line_of(const ElementSpan& meta, bool& charset) {
  charset = attribute_of(meta, "charset").has_value();
  for (const MetaLine& line : meta_lines()) {
    auto named = attribute_of(meta, line.attribute);
    // The value is compared trimmed and lower-cased, so NAME="Viewport " matches the viewport
    // line.
    if (named && core::ascii_lower(core::trim(*named)) == line.key) return &line;
  }
  return nullptr;
}

struct PageMeta {
  std::optional<std::string> title;  // as written inside the first <title> that is not empty
  std::vector<std::pair<const MetaLine*, std::string>> values;  // first tag of each kind
  std::vector<std::pair<std::size_t, std::size_t>> taken;       // ranges of the page that move
};

// values holds at most one entry per key, because read_metas checks before adding, so the first
// match is the only one.
std::optional<std::string> value_of(const PageMeta& meta, const char* key) {
  for (const auto& [line, value] : meta.values) {
    if (std::string(line->key) == key) return value;
  }
  return std::nullopt;
}

void read_titles(const std::string& html, PageMeta& meta) {
  for (const ElementSpan& span : find_elements(html, "title")) {
    // An SVG <title>, or one without an end tag, is neither read nor removed.
    if (span.foreign || !span.has_end_tag()) continue;
    const std::string text = core::trim(html.substr(span.start_tag_end, span.end_tag_start - span.start_tag_end));
    // Only the first non-blank title supplies the text, but every title is taken, so a blank one
    // such as "<title> </title>" still leaves the page.
    if (!meta.title && !text.empty()) meta.title = text;
    meta.taken.emplace_back(span.start, span.end);
  }
}

void read_metas(const std::string& html, PageMeta& meta) {
  for (const ElementSpan& span : find_elements(html, "meta")) {
    bool charset = false;
    const MetaLine* line = line_of(span, charset);
    // Meta tags with a name not in meta_lines and no charset stay in the page.
    if (!line && !charset) continue;
    // A later tag of the same kind is removed but its content is dropped; a tag with no content
    // attribute gives "", which still replaces the placeholder.
    if (line && !value_of(meta, line->key)) meta.values.emplace_back(line, attribute_of(span, "content").value_or(""));
    meta.taken.emplace_back(span.start, span.end);
  }
}

std::string meta_line(const MetaLine& line, const std::string& content) {
  return std::string("<meta ") + line.attribute + "=\"" + line.key + "\" content=\"" + content + "\">";
}

std::string filled_block(const PageMeta& meta, const std::string& block_template) {
  std::string block = block_template;
  // Without a page title the placeholder title is replaced by itself, so the template's title
  // stays.
  const std::string title = meta.title.value_or("Your Project Title");
  block = core::replace_all(block, "<title>Your Project Title</title>", "<title>" + title + "</title>");
  const auto description = value_of(meta, "description");
  for (const MetaLine& line : meta_lines()) {
    std::optional<std::string> value = value_of(meta, line.key);
    // Attribute values arrive decoded, so the page's own value is escaped again before it goes
    // back into an attribute.
    if (value) value = attribute_text(*value);
    // The title is kept as written (a title's text already has its & written out).
    else if (line.fallback && std::string(line.fallback) == "title" && meta.title) value = core::replace_all(title, "\"", "&quot;");
    else if (line.fallback && std::string(line.fallback) == "description" && description) value = attribute_text(*description);
    // A line with neither a value nor a fallback keeps its placeholder; matching the whole line
    // means og:title and twitter:title, which share a placeholder, change separately.
    if (value) block = core::replace_all(block, meta_line(line, line.placeholder), meta_line(line, *value));
  }
  return block;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Ranges joined when only blanks lie between them, each widened to its whole line (line
// feed included) when nothing else is left on that line.
std::vector<Splice> removals(const std::string& html, std::vector<std::pair<std::size_t, std::size_t>> ranges) {
  // Titles are read before metas, so ranges arrive unsorted, while apply_splices needs them in
  // order; sorting also puts a range overlapping the previous one where the join catches it.
  std::sort(ranges.begin(), ranges.end());
  std::vector<std::pair<std::size_t, std::size_t>> joined;
  for (const auto& range : ranges) {
    if (!joined.empty()) {
      std::size_t gap = joined.back().second;
      while (gap < range.first && is_blank(html[gap])) ++gap;
      // For ranges [10,20) and [21,30) with a space at byte 20, gap reaches 21, so they merge into
      // [10,30); a range starting inside the previous one merges at once.
      if (gap >= range.first) {
        joined.back().second = std::max(joined.back().second, range.second);
        continue;
      }
    }
    joined.push_back(range);
  }
  std::vector<Splice> splices;
  for (auto [from, to] : joined) {
    std::size_t left = from, right = to;
    while (left > 0 && is_blank(html[left - 1])) --left;
    while (right < html.size() && is_blank(html[right])) ++right;
    // The widened splice [left, right+1) takes the line feed too, so "  <title>x</title>\n" goes
    // whole, while a tag after other text on its line is cut alone.
    const bool own_line = (left == 0 || html[left - 1] == '\n') && right < html.size() && html[right] == '\n';
    if (own_line) splices.push_back({left, right + 1, ""});
    else splices.push_back({from, to, ""});
  }
  return splices;
}

}  // namespace

PageWithBlock take_page_meta(const std::string& html, const std::string& block_template) {
  PageMeta meta;
  read_titles(html, meta);
  read_metas(html, meta);
  return {apply_splices(html, removals(html, meta.taken)), filled_block(meta, block_template)};
}

}  // namespace orvex::sitetools
