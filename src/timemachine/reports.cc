/*
 * Builds the time machine's HTML: the side-by-side diff page of one file and the change report of
 * two snapshots, both made with core::diff::HtmlDiff tables. Every id, path and project name put
 * into markup passes through html_escape. The `system` flag picks the titles, the style and
 * stylesheet form, and the link back. The project report and every diff page end with the
 * reader-aids block; the system report has none.
 */
#include "timemachine/reports.h"

#include "core/diff/html_diff.h"
#include "core/diff/split_lines.h"
#include "core/text.h"

namespace orvex::timemachine {

namespace {

using core::html_escape;

// The side-by-side table of the whole files, headed "{id}  {path}" on each side.
std::string diff_table(core::diff::HtmlDiff& differ, const std::string& before_id, const std::string& after_id,
                       const std::string& path, const std::string& before_text, const std::string& after_text) {
  // The headers are escaped here, so callers pass raw ids and paths, joined by two spaces.
  return differ.make_table(core::diff::split_lines(before_text), core::diff::split_lines(after_text),
                           html_escape(before_id + "  " + path), html_escape(after_id + "  " + path), false);
}

// Adds nothing for an empty list, so a report has no "Added" or "Removed" heading without entries.
void path_list(std::vector<std::string>& parts, const char* heading, const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  parts.push_back(std::string("<h3>") + heading + "</h3><ul>");
  for (const std::string& path : paths) parts.push_back("<li><code>" + html_escape(path) + "</code></li>");
  parts.push_back("</ul>");
}

// Added after the markup the pages are known by, so that a reader has a way back and the
// colours explained in words; the stylesheet shows this block above the content.
std::string reader_aids(const std::string& dev_project, bool system) {
  // The project link escapes dev_project both in the href and in the text; the system link is
  // fixed.
  const std::string back = system ? "<a href='/time-machine'>&larr; Back to the system time machine</a>"
                                  : "<a href='/dashboard/project/" + html_escape(dev_project) +
                                        "#project-time-machine'>&larr; Back to the dashboard of " + html_escape(dev_project) +
                                        "</a>";
  return "<aside class='tm-reader-aids'><nav>" + back +
         "</nav><p class='tm-legend'><span class='tm-added'>Green</span>: added in the newer snapshot. "
         "<span class='tm-changed'>Yellow</span>: changed. <span class='tm-removed'>Red</span>: removed. "
         "In the table's first column, <b>f</b> jumps to the first change, <b>n</b> to the next one and "
         "<b>t</b> back to the top.</p></aside>";
}

// A namespace-scope string built once from kReportStylesheet.
const std::string kStylesheetLink = std::string("<link rel='stylesheet' href='") + kReportStylesheet + "'>";

}  // namespace

std::string diff_page(const std::string& before_id, const std::string& after_id, const std::string& path,
                      const std::string& before_text, const std::string& after_text, bool system,
                      const std::string& dev_project) {
  // One differ is used for the page's single table. The reports test expects 100-character lines
  // to show continuation rows marked '>'.
  core::diff::HtmlDiff differ(8, 80);
  // The system page links the stylesheet in place of the empty style element.
  const std::string style = system ? kStylesheetLink : "<style></style>" + kStylesheetLink;
  return "<html><head><meta charset='utf-8'><title>Diff " + html_escape(path) + "</title>" + style +
         "</head><body><h3>Diff: " + html_escape(path) + "</h3>" +
         diff_table(differ, before_id, after_id, path, before_text, after_text) + reader_aids(dev_project, system) +
         "</body></html>";
}

// Fragments are joined with "\n", one per line, and the tests check their positions. The system
// report has only an empty style element and no stylesheet link; the project report has the link
// and no style element.
std::string change_report(const LastTwo& last_two, const Comparison& comparison, const std::string& dev_project,
                          bool system) {
  std::vector<std::string> parts;
  if (system) {
    parts.push_back("<html><head><meta charset='utf-8'><title>ORVEX System Report</title>");
    parts.push_back("<style></style>");
  } else {
    parts.push_back("<html><head><meta charset='utf-8'><title>ORVEX Report</title>");
    parts.push_back(kStylesheetLink);
  }
  parts.push_back("</head><body>");
  parts.push_back(system ? "<h1>ORVEX System Change Report</h1>" : "<h1>ORVEX Change Report</h1>");
  parts.push_back(system ? "<div class='muted'>System: ORVEX Platform</div>"
                         : "<div class='muted'>Project: " + html_escape(dev_project) + "</div>");
  parts.push_back("<div class='muted'>From: " + html_escape(last_two.before_id) +
                  " &nbsp;&nbsp; To: " + html_escape(last_two.after_id) + "</div>");
  parts.push_back("<h2>Summary</h2>");
  parts.push_back("<ul><li>Files Added: " + std::to_string(comparison.added.size()) +
                  "</li><li>Files Removed: " + std::to_string(comparison.removed.size()) +
                  "</li><li>Files Modified: " + std::to_string(comparison.modified.size()) + "</li></ul>");
  path_list(parts, "Added", comparison.added);
  path_list(parts, "Removed", comparison.removed);
  if (!comparison.modified.empty()) {
    parts.push_back("<h2>Modified Files (inline diffs)</h2>");
    // Made only when some file was modified, and reused for every table of the report.
    core::diff::HtmlDiff differ(8, 120);
    for (const std::string& path : comparison.modified) {
      parts.push_back("<h3><code>" + html_escape(path) + "</code></h3>");
      // Each modified file's text is taken from the two loaded snapshots by its path, as the table
      // for that file is built.
      parts.push_back(diff_table(differ, last_two.before_id, last_two.after_id, path, last_two.before.content(path),
                                 last_two.after.content(path)));
    }
  }
  if (!system) parts.push_back(reader_aids(dev_project, false));
  parts.push_back("</body></html>");
  return core::join(parts, "\n");
}

// With before "ui_1" and after "ui_2", the project name is "REPORT_ui_1_to_ui_2.html"; the ids are
// put in as they are, without escaping.
std::string report_file_name(const LastTwo& last_two, bool system) {
  return std::string(system ? "SYSTEM_REPORT_" : "REPORT_") + last_two.before_id + "_to_" + last_two.after_id + ".html";
}

}  // namespace orvex::timemachine
