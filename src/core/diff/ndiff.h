#pragma once
// Line-by-line delta in the manner of Python's difflib.ndiff (no line junk,
// blanks and tabs as character junk): changed lines are paired with their most
// similar counterpart (ratio above 0.75) and marked character by character.
// The side-by-side table is built from this delta.
#include <string>
#include <vector>

namespace orvex::core::diff {

struct NdiffLine {
  char tag = ' ';       // '-', '+', ' ' or '?'
  std::u32string text;  // the line; for '?', the marker row without "? " and "\n"
};

std::vector<NdiffLine> ndiff_lines(const std::vector<std::u32string>& a,
                                   const std::vector<std::u32string>& b);

// The same delta as UTF-8 text lines: "- x", "+ x", "  x", "? ^^\n".
std::vector<std::string> ndiff(const std::vector<std::string>& a,
                               const std::vector<std::string>& b);

}  // namespace orvex::core::diff
