/*
 * Edits page text by splicing byte ranges found by find_elements. A title or style element is
 * swapped only when its tags are written exactly as expected, and a meta tag only when its opening
 * matches a name-then-content pattern. Each apply function runs its edits one after another, each
 * parsing the text the last one produced. Values come from a JSON object through sent, which skips
 * absent or null members.
 */
#include "sitetools/page_metadata.h"

#include <utility>
#include <vector>

#include "core/regex.h"
#include "sitetools/html_positions.h"

namespace orvex::sitetools {

namespace {

// Null counts as not sent; anything but text goes in as its JSON spelling.
std::optional<std::string> sent(const Json& values, const char* member) {
  // A body that is not an object counts as sending nothing.
  if (!values.is_object() || !values.contains(member) || values[member].is_null()) return std::nullopt;
  const Json& value = values[member];
  // A string goes in without quotes and anything else as dumped JSON: 767 becomes "767", true
  // becomes "true".
  return value.is_string() ? value.get<std::string>() : value.dump();
}

std::string_view tag_text(std::string_view html, std::size_t from, std::size_t to) {
  return html.substr(from, to - from);
}

// Whole elements written exactly as `start_tag` ... `end_tag`, replaced by `replacement`.
std::string replace_elements(const std::string& html, const char* name, const std::string& start_tag,
                             const std::string& end_tag, const std::string& replacement) {
  std::vector<Splice> splices;
  for (const ElementSpan& span : find_elements(html, name)) {
    // Comparing written bytes leaves <TITLE> or a title with attributes unchanged.
    if (!span.has_end_tag() || tag_text(html, span.start, span.start_tag_end) != start_tag) continue;
    // Only reached with an end tag, since end_tag_start is npos otherwise and 479 has already
    // skipped that case.
    if (tag_text(html, span.end_tag_start, span.end) != end_tag) continue;
    splices.push_back({span.start, span.end, replacement});
  }
  return apply_splices(html, splices);
}

// The opening `<meta {attribute}="{key}" content="..."` of each meta tag written in that
// order becomes `<meta {attribute}="{key}" content="{value}"`; the rest of the tag stays.
std::string replace_meta_content(const std::string& html, const std::string& attribute, const std::string& key,
                                 const std::string& value) {
  // The pattern is anchored at the start of the tag text; old content with no quote of either kind
  // matches, empty content included. attribute and key go into the pattern as they are.
  const core::Regex opening("^<meta\\s+" + attribute + "=[\"']" + key + "[\"']\\s+content=[\"'][^\"']*[\"']");
  std::vector<Splice> splices;
  for (const ElementSpan& span : find_elements(html, "meta")) {
    auto match = opening.search(tag_text(html, span.start, span.start_tag_end));
    if (!match) continue;
    // The splice ends where the match does, so attributes after content (such as data-x=1 >) keep
    // their bytes, while the matched part is rewritten with double quotes.
    splices.push_back({span.start, span.start + match->end,
                       "<meta " + attribute + "=\"" + key + "\" content=\"" + value + "\""});
  }
  return apply_splices(html, splices);
}

using MetaField = std::pair<const char*, const char*>;  // body member, attribute value

std::string replace_meta_fields(std::string html, const Json& values, const std::string& attribute,
                                const std::vector<MetaField>& fields) {
  for (const auto& [member, key] : fields) {
    // Each sent field rewrites every matching tag, and an unsent field leaves its tags untouched.
    if (auto value = sent(values, member)) html = replace_meta_content(html, attribute, key, *value);
  }
  return html;
}

const std::vector<MetaField>& breakpoint_variables() {
  // This order fixes the order of lines in the style element, whatever order the JSON gives.
  static const std::vector<MetaField> variables = {{"mobile_max", "--mobile-max"},
                                                   {"tablet_min", "--tablet-min"},
                                                   {"tablet_max", "--tablet-max"},
                                                   {"desktop_min", "--desktop-min"},
                                                   {"max_width", "--content-max-width"}};
  return variables;
}

}  // namespace

std::string apply_meta_tags(const std::string& html, const Json& values) {
  std::string page = html;
  if (auto title = sent(values, "title")) {
    page = replace_elements(page, "title", "<title>", "</title>", "<title>" + *title + "</title>");
  }
  return replace_meta_fields(page, values, "name",
                             {{"description", "description"}, {"keywords", "keywords"}, {"author", "author"}});
}

std::string apply_social_tags(const std::string& html, const Json& values) {
  return replace_meta_fields(html, values, "property",
                             {{"og_title", "og:title"}, {"og_description", "og:description"}, {"og_image", "og:image"}});
}

std::string breakpoint_style(const Json& values) {
  std::string style = "<style id=\"orvex-responsive-vars\">\n  :root {\n";
  for (const auto& [member, variable] : breakpoint_variables()) {
    if (auto value = sent(values, member)) style += std::string("    ") + variable + ": " + *value + ";\n";
  }
  // With nothing sent, the :root rule is left empty.
  return style + "  }\n</style>";
}

std::string apply_breakpoints(const std::string& html, const Json& values) {
  // Only a style whose start tag is exactly this text, double quotes included, is replaced, and it
  // is replaced whole, so variables not sent disappear.
  return replace_elements(html, "style", "<style id=\"orvex-responsive-vars\">", "</style>", breakpoint_style(values));
}

}  // namespace orvex::sitetools
