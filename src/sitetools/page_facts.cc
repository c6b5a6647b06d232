#include "sitetools/page_facts.h"

#include <gumbo.h>

#include "core/text.h"
#include "sitetools/html_positions.h"

namespace orvex::sitetools {

namespace {

constexpr std::size_t kSourceBytes = 200;

bool lies_in(const GumboStringPiece& piece, std::string_view html) {
  return piece.length > 0 && piece.data >= html.data() && piece.data < html.data() + html.size();
}

// Cut on a character boundary, so that what is shown stays UTF-8.
std::string shortened(std::string_view text) {
  if (text.size() <= kSourceBytes) return std::string(text);
  std::size_t cut = kSourceBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "…";
}

// The start tag, or the whole element when `whole` and it has an end tag.
std::string written_source(const GumboElement& element, std::string_view html, bool whole) {
  const std::size_t start = static_cast<std::size_t>(element.original_tag.data - html.data());
  std::size_t end = start + element.original_tag.length;
  if (whole && lies_in(element.original_end_tag, html) && element.original_end_tag.data >= element.original_tag.data) {
    end = static_cast<std::size_t>(element.original_end_tag.data - html.data()) + element.original_end_tag.length;
  }
  return shortened(html.substr(start, end - start));
}

// Text a reader sees: scripts, styles and templates inside the element do not count.
void append_text(const GumboNode* node, std::string& text) {
  if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
    text += node->v.text.text;
    return;
  }
  if (node->type != GUMBO_NODE_ELEMENT) return;
  const GumboTag tag = node->v.element.tag;
  if (tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE) return;
  for (unsigned i = 0; i < node->v.element.children.length; ++i) {
    append_text(static_cast<const GumboNode*>(node->v.element.children.data[i]), text);
  }
}

// A title holds raw text, so markup written inside it is still there to take out.
std::string without_tags(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '<') {
      out += text[i];
      continue;
    }
    const std::size_t close = text.find('>', i + 1);
    if (close == std::string::npos || close == i + 1) {
      out += text[i];
      continue;
    }
    i = close;
  }
  return out;
}

PageElement element_of(const GumboNode* node, std::string_view html) {
  const GumboElement& element = node->v.element;
  PageElement found;
  found.tag = gumbo_normalized_tagname(element.tag);
  // The <html> element stands for its start tag: the rest is the whole page.
  const bool whole = element.tag != GUMBO_TAG_HTML;
  found.source = written_source(element, html, whole);
  for (unsigned i = 0; i < element.attributes.length; ++i) {
    const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
    found.attributes.emplace_back(attribute->name, attribute->value);
  }
  std::string text;
  if (whole) append_text(node, text);
  found.text = core::trim(element.tag == GUMBO_TAG_TITLE ? without_tags(text) : text);
  return found;
}

std::vector<PageElement>* list_for(PageFacts& facts, GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_TITLE: return &facts.titles;
    case GUMBO_TAG_META: return &facts.metas;
    case GUMBO_TAG_LINK: return &facts.links;
    case GUMBO_TAG_A: return &facts.anchors;
    case GUMBO_TAG_IMG: return &facts.images;
    case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3:
    case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6: return &facts.headings;
    default: return nullptr;
  }
}

void collect(const GumboNode* node, std::string_view html, PageFacts& facts) {
  const GumboVector* children = nullptr;
  if (node->type == GUMBO_NODE_DOCUMENT) children = &node->v.document.children;
  // A template's content is not part of the page a browser shows, so it is not looked into.
  if (node->type == GUMBO_NODE_ELEMENT) {
    const GumboElement& element = node->v.element;
    children = &element.children;
    // Elements the parser makes up (an implied <html>) were not written, and the SVG and
    // MathML elements of the same names are not the page's.
    if (lies_in(element.original_tag, html) && element.tag_namespace == GUMBO_NAMESPACE_HTML) {
      if (element.tag == GUMBO_TAG_HTML) facts.html = element_of(node, html);
      if (auto* list = list_for(facts, element.tag)) list->push_back(element_of(node, html));
    }
  }
  if (!children) return;
  for (unsigned i = 0; i < children->length; ++i) collect(static_cast<const GumboNode*>(children->data[i]), html, facts);
}

}  // namespace

std::optional<std::string> PageElement::attribute(std::string_view name) const {
  for (const auto& [key, value] : attributes) {
    if (key == name) return value;
  }
  return std::nullopt;
}

PageFacts read_page(std::string_view html) {
  const GumboTree tree = parse_html(html);
  PageFacts facts;
  collect(tree->document, html, facts);
  return facts;
}

}  // namespace orvex::sitetools
