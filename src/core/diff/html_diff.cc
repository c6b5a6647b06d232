/*
 * Renders two lists of lines as a side-by-side HTML comparison table, or as a whole XHTML page
 * around one. make_table runs the pipeline. Each line is decoded from UTF-8 and tab-expanded, and
 * side_by_side_rows pairs the lines; their text may carry markers, where NUL plus '+', '-' or '^'
 * opens a run and \1 closes it. wrap_rows optionally cuts long lines, make_links computes the
 * navigation column from the row flags, and append_rows writes the rows with the markers turned
 * into spans. tabsize_, wrapcolumn_ and next_prefix_ are the HtmlDiff state shared across calls.
 */
#include "core/diff/html_diff.h"

#include <algorithm>
#include <optional>

#include "core/diff/side_by_side.h"
#include "core/utf8.h"

namespace orvex::core::diff {
namespace {

constexpr std::string_view kStyles = R"(
        table.diff {font-family:Courier; border:medium;}
        .diff_header {background-color:#e0e0e0}
        td.diff_header {text-align:right}
        .diff_next {background-color:#c0c0c0}
        .diff_add {background-color:#aaffaa}
        .diff_chg {background-color:#ffff77}
        .diff_sub {background-color:#ffaaaa})";

constexpr std::string_view kLegend = R"(
    <table class="diff" summary="Legends">
        <tr> <th colspan="2"> Legends </th> </tr>
        <tr> <td> <table border="" summary="Colors">
                      <tr><th> Colors </th> </tr>
                      <tr><td class="diff_add">&nbsp;Added&nbsp;</td></tr>
                      <tr><td class="diff_chg">Changed</td> </tr>
                      <tr><td class="diff_sub">Deleted</td> </tr>
                  </table></td>
             <td> <table border="" summary="Links">
                      <tr><th colspan="2"> Links </th> </tr>
                      <tr><td>(f)irst change</td> </tr>
                      <tr><td>(n)ext change</td> </tr>
                      <tr><td>(t)op</td> </tr>
                  </table></td> </tr>
    </table>)";

// Blanks become "\0" before tab expansion and blanks again after it, while the
// expansion's own padding becomes "\t" (shown as &nbsp; at the very end). A NUL
// in the text therefore shows as a blank, as in the reference.
std::u32string expand_tabs(std::u32string_view line, int tabsize) {
  std::u32string out;
  out.reserve(line.size() + 8);
  long column = 0;
  for (char32_t c : line) {
    if (c == U'\t') {
      // Padding runs to the next multiple of tabsize: with tabsize 8 a tab at column 3 adds five
      // tab characters. A tabsize of zero or less drops tabs.
      long pad = tabsize > 0 ? tabsize - column % tabsize : 0;
      out.append(pad, U'\t');
      column += pad;
    } else if (c == U'\n' || c == U'\r') {
      out.push_back(c);
      // Line breaks restart the column count.
      column = 0;
    } else {
      out.push_back(c == U'\0' ? U' ' : c);
      ++column;
    }
  }
  while (!out.empty() && out.back() == U'\n') out.pop_back();
  return out;
}

std::vector<std::u32string> prepare(const std::vector<std::string>& lines, int tabsize) {
  std::vector<std::u32string> out;
  out.reserve(lines.size());
  // Each line is decoded once, so widths and cuts count characters, not UTF-8 bytes.
  for (const std::string& line : lines) out.push_back(expand_tabs(utf8_to_u32(line), tabsize));
  return out;
}

// Cuts a line into pieces of `width` visible characters; markers do not count,
// and a marked run cut in two is closed and reopened.
void split_line(std::vector<SideLine>& out, int number, std::u32string text, long width) {
  while (true) {
    const long size = static_cast<long>(text.size());
    const long markers = std::count(text.begin(), text.end(), U'\0');
    // Lines without a number are never split. Each marked run costs three characters (NUL, key,
    // \1), so with width 5 the text "\0+abc\1de" (size 8, one NUL) counts as 5 visible characters
    // and fits.
    if (number == kNoLineNumber || size <= width || size - markers * 3 <= width) {
      out.push_back({number, std::move(text)});
      return;
    }
    long i = 0, n = 0;
    bool marked = false;  // inside a marked run at the cut
    char32_t mark = 0;
    // n counts only visible characters. A NUL skips its key too and remembers it, so the run can
    // be reopened after the cut.
    while (n < width && i < size) {
      if (text[i] == U'\0') {
        ++i;
        marked = true;
        mark = i < size ? text[i] : U'\0';
        ++i;
      } else if (text[i] == U'\1') {
        ++i;
        marked = false;
      } else {
        ++i, ++n;
      }
    }
    std::u32string rest = text.substr(std::min(i, size));
    text.resize(std::min(i, size));
    // A run still open at the cut is closed on this piece and reopened with the same key at the
    // start of the rest, so every piece has balanced spans.
    if (marked) {
      text.push_back(U'\1');
      rest = std::u32string{U'\0', mark} + rest;
    }
    out.push_back({number, std::move(text)});
    // Pieces after the first show ">" instead of a number.
    number = kContinuationMark;
    text = std::move(rest);
  }
}

std::vector<RowPair> wrap_rows(std::vector<RowPair> rows, int width) {
  std::vector<RowPair> out;
  for (RowPair& row : rows) {
    if (row.flag == RowFlag::kSeparator) {
      out.push_back(std::move(row));
      continue;
    }
    std::vector<SideLine> from, to;
    split_line(from, row.from->number, std::move(row.from->text), width);
    split_line(to, row.to->number, std::move(row.to->text), width);
    // The shorter side is padded with unnumbered one-blank lines, so both columns get the same
    // number of rows; every piece keeps the row's flag.
    const SideLine filler{kNoLineNumber, U" "};
    for (std::size_t k = 0; k < std::max(from.size(), to.size()); ++k) {
      out.push_back({k < from.size() ? from[k] : filler, k < to.size() ? to[k] : filler, row.flag});
    }
  }
  return out;
}

// Writes a cell's text the way the reference ends up showing it: "&", "<", ">"
// escaped and blanks as &nbsp;, trailing white space (tab padding included)
// cut, then the markers turned into spans and the tab padding into &nbsp;.
// Doing it in one pass gives the same bytes: a marker's NUL is never white
// space, and a NUL cut off from its key by the end of the text stays a NUL.
void append_cell_text(std::string& out, std::u32string_view text) {
  // A blank is kept at the end because it already stands for &nbsp;, which is not white space. Tab
  // padding and other trailing white space is cut.
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] != U' ' && is_unicode_space(text[end - 1])) --end;
  for (std::size_t k = 0; k < end; ++k) {
    const char32_t c = text[k];
    const char32_t next = k + 1 < end ? text[k + 1] : 0;
    // A NUL followed by '+', '-' or '^' opens a span in the add, delete or change colour and
    // consumes the key. A NUL without such a key falls to the default branch and is written as a
    // raw byte.
    if (c == U'\0' && (next == U'+' || next == U'-' || next == U'^')) {
      out += next == U'+' ? "<span class=\"diff_add\">"
             : next == U'-' ? "<span class=\"diff_sub\">"
                            : "<span class=\"diff_chg\">";
      ++k;
      continue;
    }
    switch (c) {
      case U'&': out += "&amp;"; break;
      case U'>': out += "&gt;"; break;
      case U'<': out += "&lt;"; break;
      case U' ': case U'\t': out += "&nbsp;"; break;
      case U'\1': out += "</span>"; break;
      default:
        // ASCII is written directly; other code points are encoded back to UTF-8.
        if (c < 0x80) {
          out.push_back(static_cast<char>(c));
        } else {
          append_utf8(out, c);
        }
    }
  }
}

void append_cell(std::string& out, const std::string& prefix, const SideLine& line) {
  out += "<td class=\"diff_header\"";
  // Numbered lines get an anchor id made of prefix plus number, such as "from0_12". For a
  // continuation, ">>" is written: the first '>' closes the tag and the second is the shown text.
  if (line.number > 0) {
    const std::string number = std::to_string(line.number);
    out.append(" id=\"").append(prefix).append(number).append("\">").append(number);
  } else {
    out += line.number == kContinuationMark ? ">>" : ">";
  }
  out += "</td><td nowrap=\"nowrap\">";
  append_cell_text(out, line.text);
  out += "</td>";
}

// The navigation column of each row: an anchor `numlines` rows above each
// change, an "n" link to the next change on its first row, "f" at the top and
// "t" on the last change.
struct Links {
  std::vector<std::string> next_id, next_href;
};

// flags is taken by reference because an empty table replaces it with one kSame row.
Links make_links(std::vector<RowFlag>& flags, const std::string& to_prefix, int numlines) {
  const std::size_t count = flags.size();
  Links links{std::vector<std::string>(count), std::vector<std::string>(count)};
  int num_chg = 0;
  bool in_change = false;
  std::size_t last = 0;
  const std::string anchor = "difflib_chg_" + to_prefix + "_";
  for (std::size_t i = 0; i < count; ++i) {
    if (flags[i] != RowFlag::kChanged) {
      in_change = false;
      continue;
    }
    if (in_change) continue;
    in_change = true;
    last = i;
    // Only the first row of each run of changed rows counts. Its anchor sits numlines rows above
    // it, clamped to the table: with numlines 5, a change at row 3 anchors row 0 and one at row 20
    // anchors row 15.
    const long target = std::clamp<long>(static_cast<long>(i) - numlines, 0, static_cast<long>(count) - 1);
    links.next_id[target] = " id=\"" + anchor + std::to_string(num_chg++) + "\"";
    // The "n" link on this change's first row points at the next anchor number, which the
    // following change will define; for the last change it is overwritten with "t" below.
    links.next_href[last] = "<a href=\"#" + anchor + std::to_string(num_chg) + "\">n</a>";
  }
  if (count == 0) {  // one row telling why the table is empty
    flags = {RowFlag::kSame};
    links = Links{{""}, {""}};
  }
  // When the table does not start with a change, row 0 gets an "f" link to the first anchor. With
  // no changes at all last is still 0, so row 0 ends with "t" instead.
  if (flags[0] != RowFlag::kChanged) links.next_href[0] = "<a href=\"#" + anchor + "0\">f</a>";
  links.next_href[last] = "<a href=\"#" + anchor + "top\">t</a>";
  return links;
}

void append_rows(std::string& out, const std::vector<RowPair>& pairs,
                 const std::vector<RowFlag>& flags, const Links& links,
                 const std::string& from_prefix, const std::string& to_prefix, bool context) {
  const char* empty = context ? "<td></td><td>&nbsp;No Differences Found&nbsp;</td>"
                              : "<td></td><td>&nbsp;Empty File&nbsp;</td>";
  for (std::size_t i = 0; i < flags.size(); ++i) {
    if (flags[i] == RowFlag::kSeparator) {
      // A separator starts a new tbody, except at the top where make_table has already opened one.
      if (i > 0) out += "        </tbody>        \n        <tbody>\n";
      continue;
    }
    out.append("            <tr><td class=\"diff_next\"").append(links.next_id[i]).append(">");
    out.append(links.next_href[i]).append("</td>");
    // An empty pair list means make_links made one placeholder row, and both columns then show the
    // message chosen by context.
    if (pairs.empty()) {
      out += empty;
    } else {
      append_cell(out, from_prefix, *pairs[i].from);
    }
    out.append("<td class=\"diff_next\">").append(links.next_href[i]).append("</td>");
    if (pairs.empty()) {
      out += empty;
    } else {
      append_cell(out, to_prefix, *pairs[i].to);
    }
    out += "</tr>\n";
  }
}

// Headings go in as given, except that the reference's final replacements
// (markers to spans, tabs to &nbsp;) reach them too.
void append_heading(std::string& out, std::string_view text) {
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    // At the end of the text next is 'x', which is no key, so a final NUL is written unchanged.
    const char next = k + 1 < text.size() ? text[k + 1] : 'x';
    if (c == '\0' && (next == '+' || next == '-' || next == '^')) {
      out += next == '+' ? "<span class=\"diff_add\">"
             : next == '-' ? "<span class=\"diff_sub\">"
                           : "<span class=\"diff_chg\">";
      ++k;
    } else if (c == '\1') {
      out += "</span>";
    } else if (c == '\t') {
      out += "&nbsp;";
    } else {
      out.push_back(c);
    }
  }
}

}  // namespace

std::string HtmlDiff::make_table(const std::vector<std::string>& from_lines,
                                 const std::vector<std::string>& to_lines,
                                 std::string_view fromdesc, std::string_view todesc,
                                 bool context, int numlines) {
  // Each call takes a fresh number so ids and anchors of several tables on one page differ; number
  // 2, for example, gives the prefixes from2_ and to2_.
  const std::string number = std::to_string(next_prefix_++);
  const std::string from_prefix = "from" + number + "_", to_prefix = "to" + number + "_";
  // With context, only numlines lines around each change are kept; without it, every line is
  // shown.
  std::vector<RowPair> pairs =
      side_by_side_rows(prepare(from_lines, tabsize_), prepare(to_lines, tabsize_),
                        context ? std::optional<int>(numlines) : std::nullopt);
  // A wrapcolumn_ of zero leaves lines uncut.
  if (wrapcolumn_) pairs = wrap_rows(std::move(pairs), wrapcolumn_);
  std::vector<RowFlag> flags;
  flags.reserve(pairs.size());
  // Flags are copied out because make_links may replace them, and append_rows walks the flags
  // rather than the pairs.
  for (const RowPair& pair : pairs) flags.push_back(pair.flag);
  const Links links = make_links(flags, to_prefix, numlines);

  std::string out;
  out.reserve(512 + pairs.size() * 200);
  out.append("\n    <table class=\"diff\" id=\"difflib_chg_").append(to_prefix);
  out += "_top\"\n           cellspacing=\"0\" cellpadding=\"0\" rules=\"groups\" >\n"
         "        <colgroup></colgroup> <colgroup></colgroup> <colgroup></colgroup>\n"
         "        <colgroup></colgroup> <colgroup></colgroup> <colgroup></colgroup>\n        ";
  // The header row is written only when at least one description is non-empty.
  if (!fromdesc.empty() || !todesc.empty()) {
    out += "<thead><tr><th class=\"diff_next\"><br /></th><th colspan=\"2\" class=\"diff_header\">";
    append_heading(out, fromdesc);
    out += "</th><th class=\"diff_next\"><br /></th><th colspan=\"2\" class=\"diff_header\">";
    append_heading(out, todesc);
    out += "</th></tr></thead>";
  }
  out += "\n        <tbody>\n";
  append_rows(out, pairs, flags, links, from_prefix, to_prefix, context);
  out += "        </tbody>\n    </table>";
  return out;
}

std::string HtmlDiff::make_file(const std::vector<std::string>& from_lines,
                                const std::vector<std::string>& to_lines,
                                std::string_view fromdesc, std::string_view todesc, bool context,
                                int numlines) {
  std::string page =
      "\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\"\n"
      "          \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n\n<html>\n\n"
      "<head>\n    <meta http-equiv=\"Content-Type\"\n"
      "          content=\"text/html; charset=utf-8\" />\n    <title></title>\n"
      "    <style type=\"text/css\">";
  // The page holds the fixed styles, the table and the colour and link legend.
  page.append(kStyles).append("\n    </style>\n</head>\n\n<body>\n    ");
  page += make_table(from_lines, to_lines, fromdesc, todesc, context, numlines);
  page.append(kLegend).append("\n</body>\n\n</html>");
  return page;
}

}  // namespace orvex::core::diff
