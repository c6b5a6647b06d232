#pragma once
// Side-by-side HTML diff tables, byte for byte as Python's difflib.HtmlDiff
// writes them (make_table / make_file) with the default line and character
// junk: line numbers, changed parts marked with <span class="diff_add">,
// "diff_chg" and "diff_sub", tab expansion, optional wrapping, the
// first/next/top links, and either the whole files or changes with context.
//
// Typical use: split both texts with split_lines(), then
//   HtmlDiff(8, 80).make_table(before, after, escaped_heading_a, escaped_heading_b)
// for a one-file page, or one HtmlDiff(8, 120) per report for all its tables.
// An instance is not meant to be shared between threads (the anchor counter).
#include <string>
#include <string_view>
#include <vector>

namespace orvex::core::diff {

class HtmlDiff {
 public:
  // `wrapcolumn` 0 means no wrapping. Each table's anchors carry a number
  // ("from<n>_", "to<n>_") taken from a counter that starts at `first_prefix`
  // and grows by one per table, so tables built by one instance (the tables of
  // one report) never share anchor ids. The reference keeps that counter per
  // process, starting at 0.
  explicit HtmlDiff(int tabsize = 8, int wrapcolumn = 0, int first_prefix = 0)
      : tabsize_(tabsize), wrapcolumn_(wrapcolumn), next_prefix_(first_prefix) {}

  // Lines are UTF-8 without line ends. The descriptions go into the column
  // headings as they are: escape them first when they hold user text.
  std::string make_table(const std::vector<std::string>& from_lines,
                         const std::vector<std::string>& to_lines, std::string_view fromdesc = "",
                         std::string_view todesc = "", bool context = false, int numlines = 5);
  // A complete XHTML page with the table, the reference's styles and legend.
  std::string make_file(const std::vector<std::string>& from_lines,
                        const std::vector<std::string>& to_lines, std::string_view fromdesc = "",
                        std::string_view todesc = "", bool context = false, int numlines = 5);

  int next_prefix() const { return next_prefix_; }

 private:
  int tabsize_;
  int wrapcolumn_;
  int next_prefix_;
};

}  // namespace orvex::core::diff
