// The code screenshot (an image map with popups) and the form: the two modules whose
// markup carries its own behaviour.
#include "builders/module_markup.h"

#include "core/text.h"
#include "galleries/gallery_record.h"

namespace orvex::builders {

namespace {

// Returns a reference to a function-local static empty array when the member is absent or not a
// list, so callers can iterate with no copy and no check. Being static, the array stays valid
// after the function returns.
const Json& list_member(const Json& m, const char* name) {
  static const Json empty = Json::array();
  return m.contains(name) && m[name].is_array() ? m[name] : empty;
}

// Shows the clicked area's popup beside the pointer; a click elsewhere closes them all.
const char* kPopupScript =
    "<script>\n"
    "(function () {\n"
    "  function hideAll() {\n"
    "    document.querySelectorAll('.code-screenshot-popup').forEach(function (p) { p.style.display = 'none'; });\n"
    "  }\n"
    "  document.querySelectorAll('area[data-popup]').forEach(function (area) {\n"
    "    area.addEventListener('click', function (event) {\n"
    "      event.preventDefault();\n"
    "      hideAll();\n"
    "      var popup = document.getElementById(area.getAttribute('data-popup'));\n"
    "      if (!popup) return;\n"
    "      popup.style.display = 'block';\n"
    "      popup.style.left = (event.pageX + 10) + 'px';\n"
    "      popup.style.top = (event.pageY + 10) + 'px';\n"
    "    });\n"
    "  });\n"
    "  document.addEventListener('click', function (event) {\n"
    "    var t = event.target;\n"
    "    if (t.closest && (t.closest('.code-screenshot-popup') || t.closest('area'))) return;\n"
    "    hideAll();\n"
    "  });\n"
    "})();\n"
    "</script>";

// Area n points at popup-<id>-<n>, the same id the popups get in render_code_screenshot, and the
// map name map-<id> matches the image's usemap. With id cs, the second hotspot is tied to
// popup-cs-1.
std::string hotspot_map(const Json& hotspots, const std::string& id) {
  std::string html = "<map name=\"map-" + id + "\">";
  for (std::size_t n = 0; n < hotspots.size(); ++n) {
    const Json& h = hotspots[n];
    // The shape defaults to rect and the alt text to Hotspot; a missing coords gives an empty
    // attribute.
    html += "<area shape=\"" + member_text(h, "shape", "rect") + "\" coords=\"" + member_text(h, "coords", "") +
            "\" data-popup=\"popup-" + id + "-" + std::to_string(n) + "\" alt=\"" +
            member_text(h, "title", "Hotspot") + "\" style=\"cursor: pointer;\">";
  }
  return html + "</map>";
}

std::string hotspot_popup(const Json& h, const std::string& popup_id) {
  // Each popup starts hidden and absolutely placed; the script moves and shows it, and its close
  // button hides it again by id.
  std::string html = "<div id=\"" + popup_id +
                     "\" class=\"code-screenshot-popup\" style=\"display: none; position: absolute; background: "
                     "white; border: 2px solid #007bff; border-radius: 8px; padding: 15px; max-width: 400px; "
                     "z-index: 1000; box-shadow: 0 4px 16px rgba(0,0,0,0.2);\">"
                     "<div style=\"display: flex; justify-content: space-between; align-items: center; gap: 10px;\">"
                     "<h4 style=\"margin: 0;\">" + member_text(h, "title", "Info") + "</h4>"
                     "<button type=\"button\" aria-label=\"Close\" onclick=\"document.getElementById('" + popup_id +
                     "').style.display='none'\" style=\"width: 22px; height: 22px; border: 0; border-radius: 50%; background: #e9ecef; cursor: pointer;\"></button>"
                     "</div><p>" + member_text(h, "explanation", "") + "</p>";
  const std::string code = member_text(h, "code", "");
  // The code block appears only when the hotspot has non-empty code.
  if (!code.empty()) {
    html += "<pre style=\"background: #f5f5f5; padding: 10px; border-radius: 4px; font-size: 13px; "
            "overflow-x: auto;\"><code>" + code + "</code></pre>";
  }
  return html + "</div>";
}

}  // namespace

std::string render_code_screenshot(const Json& m, const UrlMap& urls) {
  // The id defaults to code-screenshot and feeds the map name, the usemap and every popup id.
  const std::string id = member_text(m, "id", "code-screenshot");
  const std::string title = member_text(m, "title", "Code Screenshot");
  const std::string description = member_text(m, "description", "");
  // Only an exactly matching downloaded URL is replaced with its local path.
  const std::string image = urls.local_for(member_text(m, "imageUrl", ""));
  const Json& hotspots = list_member(m, "hotspots");

  // imageWidth is printed through member_text, so a number such as 600 gives max-width: 600px;
  // when it is absent the width is 800.
  std::string html = "<div class=\"module-code-screenshot\" style=\"margin: 40px 0;\"><div style=\"max-width: " +
                     member_text(m, "imageWidth", "800") + "px; margin: 20px auto; position: relative;\">";
  // An empty title suppresses the heading; only an absent one falls back to Code Screenshot, which
  // is also used as the image's alt text.
  if (!title.empty()) html += "<h3 style=\"text-align: center;\">" + title + "</h3>";
  if (!description.empty()) html += "<p style=\"text-align: center;\">" + description + "</p>";
  if (!image.empty()) {
    html += "<div style=\"position: relative; display: inline-block; width: 100%;\"><img src=\"" + image +
            "\" usemap=\"#map-" + id + "\" alt=\"" + title +
            "\" style=\"width: 100%; border: 1px solid #ddd; border-radius: 8px; "
            "box-shadow: 0 2px 8px rgba(0,0,0,0.1);\">";
    // The map is written only when there are hotspots to click.
    if (!hotspots.empty()) html += hotspot_map(hotspots, id);
    html += "</div>";
  } else {
    // Without an image, a dashed placeholder box takes its place.
    html += "<div style=\"height: 400px; background: #f5f5f5; border: 2px dashed #ddd; border-radius: 8px; "
            "display: flex; align-items: center; justify-content: center; color: #999;\">No image set</div>";
  }
  // Popups are written for every hotspot even without an image; in that case no areas exist, so
  // nothing opens them.
  for (std::size_t n = 0; n < hotspots.size(); ++n) {
    html += hotspot_popup(hotspots[n], "popup-" + id + "-" + std::to_string(n));
  }
  // The hint shows only when both an image and hotspots exist.
  if (!hotspots.empty() && !image.empty()) {
    html += "<p style=\"text-align: center; font-size: 13px; color: #666;\"> Click highlighted areas for details</p>";
  }
  // The script follows the map and popups, so the elements it queries already exist when it runs
  // inline. It sits after the width container is closed and before the module's outer div ends.
  return html + "</div>" + kPopupScript + "</div>";
}

namespace {

std::string form_field(const Json& f) {
  // A required field gets an asterisk on its label and the required attribute.
  const bool required = f.contains("required") && galleries::is_given(f["required"]);
  const std::string label = member_text(f, "label", "");
  std::string html = "<div style=\"margin-bottom: 15px;\">";
  if (!label.empty()) {
    html += "<label style=\"display: block; font-weight: bold; margin-bottom: 5px;\">" + label +
            (required ? " *" : "") + "</label>";
  }
  // The shared attributes leave the style value open so each branch can extend it and close the
  // quote: the textarea adds height and resize rules, while the input closes it at once.
  const std::string common = " name=\"" + member_text(f, "name", "") + "\" placeholder=\"" +
                             member_text(f, "placeholder", "") + "\"" + (required ? " required" : "") +
                             " style=\"width: 100%; padding: 12px; border: 1px solid #ddd; border-radius: 4px; "
                             "font-size: 14px; box-sizing: border-box;";
  const std::string type = member_text(f, "type", "text");
  if (type == "textarea") {
    html += "<textarea" + common + " min-height: 100px; resize: vertical;\"></textarea>";
  } else {
    // Any type other than textarea becomes an input of that type; for example, email gives <input
    // type="email" name="email" placeholder="" required style="...">.
    html += "<input type=\"" + type + "\"" + common + "\">";
  }
  return html + "</div>";
}

}  // namespace

std::string render_form(const Json& m) {
  const std::string action = member_text(m, "action", "");
  // The layout class is trimmed and added after module-form. It does not depend on the export kind
  // here, but render_module reaches this function only in the site export.
  const std::string layout = m.contains("layoutClass") && galleries::is_given(m["layoutClass"])
                                 ? core::trim(member_text(m, "layoutClass", ""))
                                 : "";
  // The onsubmit guard stops sending and alerts whenever the form's action attribute is empty at
  // submit time; the method defaults to POST.
  std::string html = "<div class=\"module-form" + (layout.empty() ? "" : " " + layout) +
                     "\" style=\"margin: 20px 0;\"><form action=\"" + action + "\" method=\"" +
                     member_text(m, "method", "POST") +
                     "\" onsubmit=\"if (!this.getAttribute('action')) { event.preventDefault(); "
                     "alert('Form action URL not set!'); return false; }\" style=\"max-width: 600px; padding: 30px; "
                     "background: white; border: 1px solid #ddd; border-radius: 8px;\">";
  // An empty action also gets a visible warning box above the fields.
  if (action.empty()) {
    html += "<div style=\"background: #fff3cd; border: 2px dashed #ffc107; border-radius: 6px; padding: 15px; "
            "margin-bottom: 20px;\"><strong> Form action URL not configured</strong>"
            "<p style=\"margin: 5px 0 0;\">This form needs a server endpoint to receive submissions.</p></div>";
  }
  // Fields come from the fields list; a missing or non-list member gives none.
  for (const Json& field : list_member(m, "fields")) html += form_field(field);
  html += "<button type=\"submit\" style=\"width: 100%; padding: 12px; background: #007bff; color: white; "
          "border: none; border-radius: 6px; font-size: 16px; font-weight: bold; cursor: pointer;\">" +
          member_text(m, "submitText", "Submit") + "</button>";
  return html + "</form></div>";
}

}  // namespace orvex::builders
