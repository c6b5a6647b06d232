/*
 * Finds where elements of one tag were written in a page's source, and rebuilds the page from
 * edits made at those places. find_elements parses the page with Gumbo, and collect walks the tree
 * keeping the byte offsets of each written start and end tag. The spans come back sorted by start.
 * apply_splices then takes edits in that order and joins them with the untouched text between
 * them.
 */
#include "sitetools/html_positions.h"

#include <gumbo.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace orvex::sitetools {

namespace {

// Visits the tree depth first, parents before children, so nested matches follow the element that
// holds them.
void collect(const GumboNode* node, GumboTag tag, std::string_view html, std::vector<ElementSpan>& spans) {
  if (node->type == GUMBO_NODE_DOCUMENT) {
    for (unsigned i = 0; i < node->v.document.children.length; ++i) {
      collect(static_cast<const GumboNode*>(node->v.document.children.data[i]), tag, html, spans);
    }
    return;
  }
  if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) return;
  const GumboElement& element = node->v.element;
  // Elements the parser inserted carry no written start tag; only tag text that lies inside `html`
  // gives an offset.
  const bool written = element.original_tag.length > 0 && element.original_tag.data >= html.data() &&
                       element.original_tag.data < html.data() + html.size();
  if (element.tag == tag && written) {
    ElementSpan span;
    span.start = static_cast<std::size_t>(element.original_tag.data - html.data());
    span.start_tag_end = span.start + element.original_tag.length;
    // With no written end tag (a void element or an implied close), the span ends with its start
    // tag and end_tag_start stays npos.
    span.end_tag_start = std::string::npos;
    span.end = span.start_tag_end;
    span.foreign = element.tag_namespace != GUMBO_NAMESPACE_HTML;
    for (unsigned i = 0; i < element.attributes.length; ++i) {
      const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
      span.attributes.emplace_back(attribute->name, attribute->value);
    }
    if (element.original_end_tag.length > 0) {
      span.end_tag_start = static_cast<std::size_t>(element.original_end_tag.data - html.data());
      span.end = span.end_tag_start + element.original_end_tag.length;
    }
    spans.push_back(span);
  }
  for (unsigned i = 0; i < element.children.length; ++i) {
    collect(static_cast<const GumboNode*>(element.children.data[i]), tag, html, spans);
  }
}

}  // namespace

// Frees the whole parse with the same default options it was made with.
void GumboTreeDeleter::operator()(GumboInternalOutput* output) const {
  gumbo_destroy_output(&kGumboDefaultOptions, output);
}

GumboTree parse_html(std::string_view html) {
  GumboTree output(gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size()));
  if (!output) throw std::runtime_error("the page could not be parsed");
  return output;
}

std::vector<ElementSpan> find_elements(std::string_view html, const std::string& tag_name) {
  const GumboTag tag = gumbo_tag_enum(tag_name.c_str());
  // A name Gumbo does not know is refused: as GUMBO_TAG_UNKNOWN it would match every unrecognised
  // element.
  if (tag == GUMBO_TAG_UNKNOWN) throw std::invalid_argument("not an HTML tag: " + tag_name);
  const GumboTree output = parse_html(html);
  std::vector<ElementSpan> spans;
  collect(output->document, tag, html, spans);
  // Elements the parser moves (a <title> after <body>, say) keep their written place.
  // Elements the parser clones (misnested formatting) share one written place.
  std::sort(spans.begin(), spans.end(), [](const ElementSpan& a, const ElementSpan& b) { return a.start < b.start; });
  spans.erase(std::unique(spans.begin(), spans.end(),
                          [](const ElementSpan& a, const ElementSpan& b) { return a.start == b.start; }),
              spans.end());
  return spans;
}

// Splices must come sorted by `from`, must not overlap, and must lie within the page; any other
// order throws. Example: "abcdef" with {1, 3, "X"} copies "a", adds "X", resumes at 3 and gives
// "aXdef". A splice whose from equals its to only inserts.
std::string apply_splices(std::string_view html, const std::vector<Splice>& splices) {
  std::string out;
  std::size_t from = 0;
  for (const Splice& splice : splices) {
    if (splice.from < from || splice.to < splice.from || splice.to > html.size()) {
      throw std::logic_error("overlapping or out-of-range page edits");
    }
    out.append(html.substr(from, splice.from - from));
    out += splice.text;
    from = splice.to;
  }
  out.append(html.substr(from));
  return out;
}

}  // namespace orvex::sitetools
