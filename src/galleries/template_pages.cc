/*
 * Renders gallery pages as HTML strings. Each page builder reads the record's photos with
 * photos_of and turns each photo into a figure holding its image address, title, location chip and
 * caption. It then passes its body to document, which adds the shared head, kStyle, the page's own
 * style block and a header taken from the record's trip. The grid page takes GridOptions that
 * grid_options builds from query values. The export helpers pick a view name, build that view's
 * preview address, and render a notice page that redirects there after three seconds.
 */
#include "galleries/template_pages.h"

#include <algorithm>
#include <map>

#include "core/text.h"
#include "galleries/gallery_record.h"

namespace orvex::galleries {

namespace {

using core::html_escape;

// Reads a member as text. A string is returned as it is and a number in its JSON form, so a day of
// 2 gives "2". Any other value, a missing member or a non-object gives "", and callers treat "" as
// absent.
std::string text_of(const Json& object, const char* name) {
  if (!object.is_object() || !object.contains(name)) return "";
  const Json& value = object[name];
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number()) return value.dump();
  return "";
}

std::string image_of(const PageContext& page, const Json& photo) {
  const std::string cloud = text_of(photo, "cloudUrl");
  if (!cloud.empty()) return cloud;
  std::string local = text_of(photo, "localPath");
  if (local.rfind("./", 0) == 0) local = local.substr(2);
  if (local.rfind("http://", 0) == 0 || local.rfind("https://", 0) == 0 || local.rfind("data:", 0) == 0) return local;
  return local.empty() ? "" : page.preview_base + local;
}

// The first non-empty of title, caption and filename, else "Untitled". figure uses it for both the
// alt text and the bold title.
std::string title_of(const Json& photo) {
  for (const char* name : {"title", "caption", "filename"}) {
    const std::string text = text_of(photo, name);
    if (!text.empty()) return text;
  }
  return "Untitled";
}

// Falls back to dev_project when trip.title is missing or empty.
std::string page_title(const PageContext& page, const Json& record) {
  const std::string trip_title = text_of(record.value("trip", Json::object()), "title");
  return trip_title.empty() ? page.dev_project : trip_title;
}

// The shared stylesheet every page carries before its own style block. --c1 is the chip color used
// when neither the location nor the photo gives one.
const char* kStyle = R"(<style>
:root{--c1:#0ea5e9;--c2:#f97316;--c3:#22c55e;--c4:#a855f7;--c5:#e11d48;--ink:#1e293b;--muted:#64748b}
body{margin:0;font-family:system-ui,sans-serif;color:var(--ink);background:#f8fafc}
header{padding:32px 24px 8px;text-align:center}header h1{margin:0}header p{color:var(--muted);margin:6px 0 0}
img{display:block;width:100%;height:auto;border-radius:10px;background:#e2e8f0}
.chip{display:inline-block;padding:2px 10px;border-radius:999px;color:#fff;font-size:.8rem;font-weight:600}
.empty{text-align:center;color:var(--muted);padding:40px}
</style>)";

// Only the title and subtitle are escaped here. style and body are inserted as given, so each
// caller escapes its own content first. The subtitle paragraph appears only when the subtitle is
// non-empty.
std::string document(const PageContext& page, const Json& record, const std::string& style, const std::string& body) {
  const std::string title = html_escape(page_title(page, record));
  const std::string subtitle = html_escape(text_of(record.value("trip", Json::object()), "subtitle"));
  return "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         title + "</title>\n" + kStyle + "\n<style>" + style + "</style>\n</head>\n<body>\n<header><h1>" + title +
         "</h1>" + (subtitle.empty() ? "" : "<p>" + subtitle + "</p>") + "</header>\n" + body + "\n</body>\n</html>\n";
}

// A photo without a location gets no chip. The color comes from record.locations[location].color,
// then from the photo's own color, then var(--c1). An emoji in the location's style goes before
// the name, followed by a space.
std::string chip(const Json& record, const Json& photo) {
  const std::string location = text_of(photo, "location");
  if (location.empty()) return "";
  const Json style = record.value("locations", Json::object()).value(location, Json::object());
  std::string color = text_of(style, "color");
  if (color.empty()) color = text_of(photo, "color");
  if (color.empty()) color = "var(--c1)";
  const std::string emoji = text_of(style, "emoji");
  return "<span class=\"chip\" style=\"background:" + html_escape(color) + "\">" +
         html_escape((emoji.empty() ? "" : emoji + " ") + location) + "</span>";
}

std::string figure(const PageContext& page, const Json& record, const Json& photo) {
  const std::string caption = text_of(photo, "caption");
  return "<figure><img src=\"" + html_escape(image_of(page, photo)) + "\" alt=\"" + html_escape(title_of(photo)) +
         "\" loading=\"lazy\"><figcaption>" + chip(record, photo) + " <strong>" + html_escape(title_of(photo)) +
         "</strong>" + (caption.empty() ? "" : "<br>" + html_escape(caption)) + "</figcaption></figure>";
}

// Gives the note only when there are no photos, and "" otherwise, so callers can append it
// unconditionally.
std::string empty_note(const Json& photos) {
  return photos.empty() ? "<p class=\"empty\">This gallery has no photos yet.</p>" : "";
}

}  // namespace

// An empty layout or ratio takes its default, and any other value is lowercased, so "Masonry"
// becomes "masonry". A gutter from 0 to 100000 is kept, and anything else becomes 20, so -5 gives
// 20 while 0 stays 0.
GridOptions grid_options(const std::string& layout, const std::string& ratio, long long gutter,
                         const std::string& cols) {
  GridOptions options;
  options.layout = layout.empty() ? "even" : core::ascii_lower(layout);
  options.ratio = ratio.empty() ? "auto" : core::ascii_lower(ratio);
  options.gutter = gutter >= 0 && gutter <= 100000 ? static_cast<int>(gutter) : 20;
  std::vector<int> values;
  bool all_numbers = true;
  for (const std::string& raw : core::split(cols, ',')) {
    const std::string part = core::trim(raw);
    if (part.empty()) continue;
    std::size_t start = part[0] == '-' || part[0] == '+' ? 1 : 0;
    const bool digits = part.size() > start && part.size() < 10 &&
                        part.find_first_not_of("0123456789", start) == std::string::npos;
    if (!digits) {
      all_numbers = false;
      break;
    }
    values.push_back(std::stoi(part));
  }
  if (!all_numbers) values.clear();
  // Every call writes all five slots, so the struct's defaults never reach the caller. Missing
  // slots repeat the last given value, no values give 3 everywhere, and values past the fifth are
  // dropped: "4,2" gives {4,2,2,2,2}.
  for (std::size_t i = 0; i < 5; ++i) options.columns[i] = i < values.size() ? values[i] : (values.empty() ? 3 : values.back());
  return options;
}

// The record's own array is returned as it is, even when it is empty. Any other case gives the
// three built-in names.
Json available_templates(const Json& record) {
  if (record.is_object() && record.contains("available_templates") && record["available_templates"].is_array()) {
    return record["available_templates"];
  }
  return Json{"timeline", "mystery-dots", "grid-gallery"};
}

// Each name is quoted and comma-separated. A non-string name appears in its JSON form, so the
// number 5 shows as '5'.
std::string invalid_template_text(const Json& available) {
  std::string list;
  for (const Json& name : available) {
    if (!list.empty()) list += ", ";
    // Appended piece by piece: GCC 12 reads the chained '+' here as an out-of-bounds copy.
    list.append("'").append(name.is_string() ? name.get<std::string>() : name.dump()).append("'");
  }
  return std::string("Invalid template type. Available: [").append(list).append("]");
}

std::string timeline_page(const PageContext& page, const Json& project, const Json& record) {
  const Json photos = photos_of(record);
  // The map sorts by label, so the order vector is what keeps the days in the order they are first
  // seen.
  std::map<std::string, std::string> days;  // day label -> figures, in day order of first sight
  std::vector<std::string> order;
  for (const Json& photo : photos) {
    std::string day = text_of(photo, "day");
    // A missing day and a day of 0 (a number dumps as "0") share one "Undated" section.
    if (day.empty() || day == "0") day = "Undated";
    if (!days.count(day)) order.push_back(day);
    days[day] += figure(page, record, photo);
  }
  std::string body = "<main class=\"timeline\">" + empty_note(photos);
  for (const std::string& day : order) {
    // Every label except "Undated" is shown as "Day <label>", so day 2 gets the heading "Day 2".
    body += "<section><h2>" + html_escape(day == "Undated" ? day : "Day " + day) + "</h2>" + days[day] + "</section>";
  }
  body += "</main>";
  return document(page, record,
                  ".timeline{max-width:760px;margin:0 auto;padding:16px 24px 60px;border-left:3px solid var(--c1)}"
                  ".timeline section{padding-left:20px}.timeline h2{margin:28px 0 12px}"
                  ".timeline figure{margin:0 0 22px}.timeline figcaption{padding-top:8px}",
                  body);
}

std::string mystery_dots_page(const PageContext& page, const Json& project, const Json& record) {
  const Json photos = photos_of(record);
  std::string dots;
  std::string cards;
  // Dot i links to the card with id "photo-i". The .reveal:target rule shows only the card the URL
  // fragment names.
  for (std::size_t i = 0; i < photos.size(); ++i) {
    const Json& photo = photos[i];
    std::string x = text_of(photo, "sub-point-x");
    std::string y = text_of(photo, "sub-point-y");
    // A coordinate is kept only when it is made of digits and dots. Otherwise it is spread by
    // index: photo 0 gets x 10 and y 15, and photo 1 gets x 27 and y 44. Computed x values stay
    // within 10 to 89 and y values within 15 to 84.
    if (x.empty() || x.find_first_not_of("0123456789.") != std::string::npos) x = std::to_string(10 + (i * 17) % 80);
    if (y.empty() || y.find_first_not_of("0123456789.") != std::string::npos) y = std::to_string(15 + (i * 29) % 70);
    const std::string id = "photo-" + std::to_string(i);
    // The dot's tooltip is sub-point-name, or "A mystery" when that is empty. The span hidden by
    // .sr carries the photo's title for screen readers.
    dots += "<a class=\"dot\" href=\"#" + id + "\" style=\"left:" + x + "%;top:" + y + "%\" title=\"" +
            html_escape(text_of(photo, "sub-point-name").empty() ? "A mystery" : text_of(photo, "sub-point-name")) +
            "\"><span class=\"sr\">" + html_escape(title_of(photo)) + "</span></a>";
    cards += "<div class=\"reveal\" id=\"" + id + "\">" + figure(page, record, photo) + "</div>";
  }
  const std::string body = "<main class=\"mystery\">" + empty_note(photos) + "<div class=\"map\">" + dots +
                           "</div><p class=\"hint\">Pick a dot to reveal its photo.</p>" + cards + "</main>";
  return document(page, record,
                  ".mystery{max-width:900px;margin:0 auto;padding:16px 24px 60px}"
                  ".map{position:relative;aspect-ratio:16/9;border-radius:16px;background:radial-gradient(circle at 30% 40%,#bae6fd,#1e3a8a)}"
                  ".dot{position:absolute;width:22px;height:22px;margin:-11px;border-radius:50%;background:#fde047;box-shadow:0 0 0 4px rgba(253,224,71,.35)}"
                  ".sr{position:absolute;width:1px;height:1px;overflow:hidden;clip:rect(0 0 0 0)}.hint{text-align:center;color:var(--muted)}"
                  ".reveal{display:none;max-width:560px;margin:20px auto}.reveal:target{display:block}",
                  body);
}

std::string grid_page(const PageContext& page, const Json& project, const Json& record, const GridOptions& options) {
  // Known ratio names map to CSS aspect-ratio values. Any other name, including the default
  // "auto", renders as auto.
  static const std::map<std::string, std::string> ratios = {
      {"square", "1 / 1"}, {"1:1", "1 / 1"}, {"4:3", "4 / 3"}, {"16:9", "16 / 9"}, {"3:2", "3 / 2"}};
  const auto known = ratios.find(options.ratio);
  const std::string ratio = known == ratios.end() ? "auto" : known->second;
  const std::string gutter = std::to_string(options.gutter) + "px";
  const bool masonry = options.layout == "masonry";
  std::string style = ".grid{max-width:1400px;margin:0 auto;padding:16px 24px 60px;";
  // Masonry uses CSS columns, with column-gap and a bottom margin on each figure. The even layout
  // uses a CSS grid with gap.
  style += masonry ? "column-gap:" + gutter + "}.grid figure{break-inside:avoid;margin:0 0 " + gutter + "}"
                   : "display:grid;gap:" + gutter + "}.grid figure{margin:0}";
  style += ".grid img{aspect-ratio:" + ratio + ";object-fit:cover}.grid figcaption{padding-top:6px}";
  // The queries follow the order of columns: xl is 1400px and wider, lg 1100 to 1399, md 800 to
  // 1099, sm 560 to 799, and xs 559 and narrower.
  const std::array<const char*, 5> queries = {"(min-width:1400px)", "(min-width:1100px) and (max-width:1399px)",
                                              "(min-width:800px) and (max-width:1099px)",
                                              "(min-width:560px) and (max-width:799px)", "(max-width:559px)"};
  for (std::size_t i = 0; i < 5; ++i) {
    // A column count below 1, such as one parsed from "-3" or "0", renders as 1.
    const std::string n = std::to_string(std::max(1, options.columns[i]));
    style += std::string("@media ") + queries[i] + "{.grid{" +
             (masonry ? "columns:" + n : "grid-template-columns:repeat(" + n + ",minmax(0,1fr))") + "}}";
  }
  const Json photos = photos_of(record);
  std::string body = "<main class=\"grid\" data-layout=\"" + html_escape(options.layout) + "\">";
  for (const Json& photo : photos) body += figure(page, record, photo);
  // Unlike the other pages, the empty note goes after the closing main tag.
  body += "</main>" + empty_note(photos);
  return document(page, record, style, body);
}

std::string default_page(const PageContext& page, const Json& project, const Json& record,
                         const std::string& template_type) {
  const Json photos = photos_of(record);
  // The template name comes from the caller and is escaped before it is shown.
  std::string body = "<main class=\"list\"><p class=\"style\">Style: " + html_escape(template_type) + "</p>" +
                     empty_note(photos);
  for (const Json& photo : photos) body += figure(page, record, photo);
  body += "</main>";
  return document(page, record, ".list{max-width:640px;margin:0 auto;padding:16px 24px 60px}.list figure{margin:0 0 24px}"
                                ".style{color:var(--muted);text-align:center}",
                  body);
}

// Only "timeline" and "mystery" keep their own view. Every other name, "mystery-dots" included,
// goes to "grid".
std::string export_view(const std::string& template_name) {
  return template_name == "timeline" || template_name == "mystery" ? template_name : "grid";
}

std::string export_target(const std::string& dev_project, int port, const std::string& template_name) {
  return "http://" + dev_project + ".localhost:" + std::to_string(port) + "/" + export_view(template_name) +
         "/?export=1";
}

// Says what the browser's export makes, no more: one page of one view, its data inside, its
// images inside only where the browser may fetch them, and nothing to edit with.
std::string export_page(const std::string& dev_project, const std::string& view, const std::string& target) {
  // Escaped once and used in both the meta refresh and the button link.
  const std::string url = html_escape(target);
  std::string label = view;
  // Shifts the first character from lowercase to uppercase, so the view names export_view gives
  // become "Timeline", "Mystery" and "Grid".
  if (!label.empty()) label[0] = static_cast<char>(label[0] - 'a' + 'A');
  // The file name the notice promises is "<dev_project>-<view>.html", for example
  // alps-timeline.html.
  const std::string file = html_escape(dev_project + "-" + view + ".html");
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<title>Gallery Export - New System</title>\n<meta http-equiv=\"refresh\" content=\"3; url=" + url + "\">\n"
         "<style>body{font-family:system-ui,sans-serif;background:#f1f5f9;display:flex;align-items:center;"
         "justify-content:center;min-height:100vh;margin:0}.card{background:#fff;padding:32px 40px;border-radius:16px;"
         "box-shadow:0 10px 30px rgba(15,23,42,.12);max-width:560px;text-align:center}ul{text-align:left}"
         ".button{display:inline-block;margin-top:12px;padding:10px 20px;border-radius:10px;background:#4f46e5;"
         "color:#fff;text-decoration:none;font-weight:600}</style>\n</head>\n<body>\n<div class=\"card\">\n"
         "<h1>Export the " + label + " view as one page</h1>\n"
         "<p>Your browser makes the export on the gallery's " + label + " page and downloads it as one HTML file, "
         "<code>" + file + "</code>. The file holds:</p>\n<ul>\n"
         "<li>the " + label + " view only; export the other views from their own pages</li>\n"
         "<li>the gallery's data, so it opens from disk without the workbench</li>\n"
         "<li>the photos the browser can fetch, built in; a photo it cannot fetch stays a link to its address "
         "and shows only with an internet connection</li>\n"
         "<li>a page to look at: titles, order and waypoints are edited in the workbench</li>\n</ul>\n"
         "<p>You'll be redirected to the gallery page where you can click the \" Export Standalone\" button.</p>\n"
         "<p>If you are not redirected automatically:</p>\n"
         "<a class=\"button\" href=\"" + url + "\">Go to Gallery </a>\n</div>\n</body>\n</html>\n";
}

}  // namespace orvex::galleries
