/*
 * Edits page text for admin panels; the only disk access is reading panel files. Panels are looked
 * up in a fixed table. Adding inserts the panel file's text before each </body>, or appends it,
 * and for seo-analyzer first puts the managed meta block after each head start tag. Detection
 * looks for "<id>-script" anywhere in the page, and removal cuts each start and end marker pair
 * together with the line feeds the add put around it. Errors come back as text in the PageEdit
 * pair rather than being thrown.
 */
#include "sitetools/panels.h"

#include "core/json_io.h"
#include "core/text.h"
#include "sitetools/html_positions.h"
#include "sitetools/managed_meta.h"

namespace orvex::sitetools {

namespace {

// The marker comments are built from the panel's display name. Removal finds a panel only between
// these two comments, so the panel files must begin and end with them.
std::string start_comment(const AdminPanel& panel) {
  return std::string("<!-- ORVEX Admin Panel: ") + panel.name + " -->";
}

std::string end_comment(const AdminPanel& panel) {
  return std::string("<!-- END ORVEX Admin Panel: ") + panel.name + " -->";
}

// Gives false when fewer than what.size() characters remain, because compare then compares a
// shorter piece of text.
bool starts_at(const std::string& text, std::size_t at, std::string_view what) {
  return text.compare(at, what.size(), what) == 0;
}

// Copies the text up to and including each occurrence of tag, then adds text after it. For
// "<head>a<head>" and "X" the result is "<head>Xa<head>X".
std::string insert_after_every(const std::string& html, const std::string& tag, const std::string& text) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = html.find(tag); at != std::string::npos; at = html.find(tag, from)) {
    out.append(html, from, at + tag.size() - from);
    out += text;
    from = at + tag.size();
  }
  out.append(html, from);
  return out;
}

// Whether the page has a head element written exactly as `tag` (not just the text).
bool has_head_written(const std::string& html, const std::string& tag) {
  // Compares each head element's start tag, from start to start_tag_end, with tag, so a head start
  // tag written with attributes does not match.
  for (const ElementSpan& span : find_elements(html, "head")) {
    if (html.compare(span.start, span.start_tag_end - span.start, tag) == 0) return true;
  }
  return false;
}

std::string with_meta_block(const std::string& html) {
  // A page that already has the block is left alone, so adding the SEO panel again after a removal
  // brings no second block.
  if (html.find("<!-- ORVEX Meta Management") != std::string::npos) return html;
  // Only the exact lower-case tag, or failing that the exact upper-case one, is used. "<Head>"
  // matches neither, so such a page gets no block.
  const std::string tag = html.find("<head>") != std::string::npos ? "<head>" : "<HEAD>";
  if (html.find(tag) == std::string::npos) return html;
  // The block carries the page's own title and tags from now on, so they move into it.
  if (has_head_written(html, tag)) {
    const PageWithBlock moved = take_page_meta(html, managed_meta_block());
    return insert_after_every(moved.page, tag, "\n" + moved.block);
  }
  // The tag text occurs but no head element is written exactly that way, so the default block goes
  // in and nothing is moved.
  return insert_after_every(html, tag, "\n" + managed_meta_block());
}

std::string with_panel(const std::string& html, const std::string& panel_text) {
  // With no </body> the panel is appended after one line feed, which removal's leading line-feed
  // cut takes back.
  if (html.find("</body>") == std::string::npos) return html + "\n" + panel_text;
  std::string out;
  std::size_t from = 0;
  // Setting from to at means each </body> is copied by the next append, after "\n" + panel + "\n".
  // The search resumes at at + 1 so the same tag is not found twice. For example, "<body>x</body>"
  // becomes "<body>x\n" + panel + "\n</body>".
  for (std::size_t at = html.find("</body>"); at != std::string::npos; at = html.find("</body>", at + 1)) {
    out.append(html, from, at - from);
    out += "\n" + panel_text + "\n";
    from = at;
  }
  out.append(html, from);
  return out;
}

}  // namespace

const std::vector<AdminPanel>& admin_panel_templates() {
  // Table order is the order _detect_active_panels reports panels in.
  static const std::vector<AdminPanel> table = {
      {"orvex-health", "ORVEX System Health", "/static/admin-panels/orvex-health.html",
       "Complete ORVEX validation with 6 categories: System Requirements, Architecture, Templates, Project "
       "Structure, SSH, Node.js"},
      {"orvex-health-helper", "ORVEX Self-Service Helper", "/static/admin-panels/orvex-health-helper.html",
       "Fix-it-yourself guide! Every check explained in plain English with copy-paste fix commands"},
      {"folder-size", "Folder Size Analyzer", "/static/admin-panels/folder-size.html",
       "Shows top 10 largest folders in your project to help identify bloat"},
      {"seo-analyzer", "SEO Keyword Analyzer", "/static/admin-panels/seo-analyzer.html",
       "Analyzes SEO meta tags, title tags, and keyword frequency across project files"},
  };
  return table;
}

const AdminPanel* find_panel(const std::string& panel_id) {
  for (const AdminPanel& panel : admin_panel_templates()) {
    if (panel_id == panel.id) return &panel;
  }
  return nullptr;
}

fs::path panel_file_path(const fs::path& static_dir, const AdminPanel& panel) {
  // Drops the leading "/static/" from the panel's address; every entry in the table starts with
  // it. So "/static/admin-panels/folder-size.html" becomes
  // static_dir/admin-panels/folder-size.html.
  return static_dir / std::string(panel.file).substr(std::string("/static/").size());
}

const std::string& managed_meta_block() {
  static const std::string block =
      "\n<!-- ORVEX Meta Management - Controlled by SEO Panel -->\n"
      "<meta charset=\"UTF-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n"
      "\n<!-- SEO Meta Tags -->\n"
      "<title>Your Project Title</title>\n"
      "<meta name=\"description\" content=\"Your project description here\">\n"
      "<meta name=\"keywords\" content=\"web, development, project\">\n"
      "<meta name=\"author\" content=\"\">\n"
      "\n<!-- Open Graph / Social Media -->\n"
      "<meta property=\"og:title\" content=\"Your Project Title\">\n"
      "<meta property=\"og:description\" content=\"Your project description here\">\n"
      "<meta property=\"og:type\" content=\"website\">\n"
      "<meta property=\"og:image\" content=\"\">\n"
      "\n<!-- Twitter Card -->\n"
      "<meta name=\"twitter:card\" content=\"summary_large_image\">\n"
      "<meta name=\"twitter:title\" content=\"Your Project Title\">\n"
      "<meta name=\"twitter:description\" content=\"Your project description here\">\n"
      "\n<!-- Responsive Breakpoint Variables -->\n"
      "<style id=\"orvex-responsive-vars\">\n"
      "  :root {\n"
      "    --mobile-max: 767px;\n"
      "    --tablet-min: 768px;\n"
      "    --tablet-max: 1023px;\n"
      "    --desktop-min: 1024px;\n"
      "    --content-max-width: 1200px;\n"
      "  }\n"
      "</style>\n"
      "<!-- END ORVEX Meta Management -->\n";
  return block;
}

std::vector<std::string> _detect_active_panels(const std::string& html) {
  std::vector<std::string> active;
  for (const AdminPanel& panel : admin_panel_templates()) {
    // This is a plain substring search, so a marker inside a comment counts too.
    // "orvex-health-script" does not occur inside "orvex-health-helper-script", so those two
    // panels stay apart.
    if (html.find(std::string(panel.id) + "-script") != std::string::npos) active.emplace_back(panel.id);
  }
  return active;
}

PageEdit _add_panel_to_html(const std::string& html, const std::string& panel_id, const fs::path& static_dir) {
  const AdminPanel* panel = find_panel(panel_id);
  // An unknown id returns the page unchanged with the error, and so do the two checks below.
  if (!panel) return {html, "Unknown panel type: " + panel_id};
  for (const std::string& active : _detect_active_panels(html)) {
    if (active == panel_id) return {html, "Panel already exists in project"};
  }
  const fs::path file = panel_file_path(static_dir, *panel);
  std::optional<std::string> panel_text = core::read_text_file(file);
  if (!panel_text) return {html, "Panel file not found: " + file.string()};
  // The meta block goes in before the panel, so with_panel then sees the page with the block
  // already in place.
  std::string page = panel_id == "seo-analyzer" ? with_meta_block(html) : html;
  return {with_panel(page, *panel_text), ""};
}

// The add put a line feed before the panel's text, and one after it when it went before
// </body>. Taking exactly those away leaves the page as it was before the add, whatever
// other panels were added or removed in between: the line feed right before another
// panel is that panel's own.
PageEdit _remove_panel_from_html(const std::string& html, const std::string& panel_id) {
  const AdminPanel* panel = find_panel(panel_id);
  if (!panel) return {html, "Unknown panel type: " + panel_id};
  const std::string start = start_comment(*panel), end = end_comment(*panel);
  std::string out;
  std::size_t from = 0;
  // Each start marker is paired with the first end marker after it. An unmatched start stops the
  // loop, and the rest of the page is kept as it was.
  for (std::size_t at = html.find(start); at != std::string::npos; at = html.find(start, from)) {
    const std::size_t stop = html.find(end, at + start.size());
    if (stop == std::string::npos) break;
    std::size_t cut_from = at, cut_to = stop + end.size();
    // Takes back the line feed the add put before the panel, but never one that has already been
    // copied out; cut_from > from guards this.
    if (cut_from > from && html[cut_from - 1] == '\n') --cut_from;
    // Takes the trailing line feed only where the add put one: before </body>, or before another
    // panel's leading line feed. For example, "x\nA\n\nB\n</body>" minus A leaves "x\nB\n</body>".
    if (starts_at(html, cut_to, "\n</body>") || starts_at(html, cut_to, "\n\n<!-- ORVEX Admin Panel: ")) ++cut_to;
    out.append(html, from, cut_from - from);
    from = cut_to;
  }
  // The text after the last cut panel, or the whole page when nothing was cut.
  out.append(html, from);
  return {out, ""};
}

}  // namespace orvex::sitetools
