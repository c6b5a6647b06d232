#pragma once
// Where elements sit in a page's own bytes, as an HTML parser sees them. Edits splice
// these byte ranges, so everything outside them stays exactly as it was written, and
// text that only looks like a tag (in a comment, a script or an attribute) is left alone.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct GumboInternalOutput;

namespace orvex::sitetools {

// A page parsed by gumbo; its tree points into the text it was parsed from, which must
// outlive it.
struct GumboTreeDeleter {
  void operator()(GumboInternalOutput* output) const;
};
using GumboTree = std::unique_ptr<GumboInternalOutput, GumboTreeDeleter>;
GumboTree parse_html(std::string_view html);

struct ElementSpan {
  std::size_t start = 0;           // first byte of the start tag
  std::size_t start_tag_end = 0;   // one past the start tag's ">"
  std::size_t end_tag_start = 0;   // first byte of the end tag as written, or npos
  std::size_t end = 0;             // one past the end tag, or start_tag_end without one
  bool foreign = false;            // an SVG or MathML element of that name, not an HTML one
  std::vector<std::pair<std::string, std::string>> attributes;  // names lower case, values decoded

  bool has_end_tag() const { return end_tag_start != std::string::npos; }
};

// Every element named `tag_name` (lower case, e.g. "title", "meta") that is written in the
// page, in document order. Elements the parser makes up (an implied <head>) are left out.
std::vector<ElementSpan> find_elements(std::string_view html, const std::string& tag_name);

// Replaces each [from, to) range with its text; ranges must be in order and not overlap.
struct Splice {
  std::size_t from, to;
  std::string text;
};
std::string apply_splices(std::string_view html, const std::vector<Splice>& splices);

}  // namespace orvex::sitetools
