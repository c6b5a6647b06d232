/*
 * Turns page-builder module JSON into HTML strings for two exports. render_module picks a renderer
 * by the module's type, and rows call back into it for their children. The code screenshot and
 * form renderers are reached the same way, in the site export only. render_page_document wraps a
 * list of rendered modules in a fixed HTML5 shell. UrlMap, filled by the caller with downloaded
 * image addresses, matters only in the site export: text content has every mapped URL substituted,
 * while an image src is looked up exactly. member_text turns any member into text with a fallback,
 * so missing fields take their defaults.
 */
#include "builders/module_markup.h"

#include "core/text.h"
#include "galleries/gallery_record.h"

namespace orvex::builders {

void UrlMap::set(const std::string& url, const std::string& local_path) {
  // A linear search: a URL already present has its path replaced in place, so it keeps its first
  // position, and only a new URL is appended.
  for (auto& entry : entries_) {
    if (entry.first == url) {
      entry.second = local_path;
      return;
    }
  }
  entries_.emplace_back(url, local_path);
}

std::string UrlMap::local_for(const std::string& url) const {
  for (const auto& [from, to] : entries_) {
    // Only an exact match counts; an unmapped URL comes back unchanged, so an image that was not
    // downloaded keeps its stored address.
    if (from == url) return to;
  }
  return url;
}

std::string UrlMap::replace_in(std::string text) const {
  for (const auto& [from, to] : entries_) {
    // Entries are applied in map order, each to the text already changed by the earlier ones. An
    // empty URL is skipped so it never serves as a search pattern.
    if (!from.empty()) text = core::replace_all(std::move(text), from, to);
  }
  return text;
}

std::string member_text(const Json& object, const std::string& name, const std::string& fallback) {
  // A present null gives "None" rather than the fallback, so {"title": null} renders as
  // <title>None</title>. Numbers and nested values print through dump; for example, 600 becomes
  // "600".
  if (!object.is_object() || !object.contains(name)) return fallback;
  const Json& value = object.at(name);
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "None";
  if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
  return value.dump();
}

namespace {

// ` class="..."` for a non-empty layout class of the site export.
std::string layout_attribute(const Json& module, ExportKind kind) {
  // Layout classes belong to the site export only; the page export drops them.
  if (kind != ExportKind::kSite) return "";
  // The class is trimmed, so "  wide  " gives class="wide", and an all-space value gives no
  // attribute at all.
  const std::string layout = core::trim(module.is_object() && module.contains("layoutClass") &&
                                                galleries::is_given(module["layoutClass"])
                                            ? member_text(module, "layoutClass", "")
                                            : "");
  return layout.empty() ? "" : " class=\"" + layout + "\"";
}

std::string render_text(const Json& m, ExportKind kind, const UrlMap& urls) {
  std::string content = member_text(m, "content", "");
  // Only the site export rewrites downloaded URLs inside the text's HTML.
  if (kind == ExportKind::kSite) content = urls.replace_in(std::move(content));
  return "<div" + layout_attribute(m, kind) + " style=\"font-size: " + member_text(m, "fontSize", "16px") +
         "; text-align: " + member_text(m, "textAlign", "left") + "; margin: 20px 0;\">" + content + "</div>";
}

std::string render_button(const Json& m, ExportKind kind) {
  // Only exactly "primary", which is also the default, is blue; any other style, even an empty
  // string, is green.
  const std::string background = member_text(m, "style", "primary") == "primary" ? "#007bff" : "#28a745";
  return "<a href=\"" + member_text(m, "url", "#") + "\"" + layout_attribute(m, kind) +
         " style=\"display: inline-block; padding: 12px 24px; background: " + background +
         "; color: white; text-decoration: none; border-radius: 6px; margin: 20px 0;\">" +
         member_text(m, "text", "Button") + "</a>";
}

std::string render_link(const Json& m, ExportKind kind) {
  const std::string target = member_text(m, "target", "_self");
  // An absent underline means underlined; a present one is judged by galleries::is_given.
  const bool underline = !m.contains("underline") || galleries::is_given(m["underline"]);
  return "<div" + layout_attribute(m, kind) + " style=\"margin: 20px 0;\"><a href=\"" + member_text(m, "url", "#") +
         "\" target=\"" + target + "\"" + (target == "_blank" ? " rel=\"noopener noreferrer\"" : "") +
         " style=\"color: " + member_text(m, "textColor", "#007bff") +
         "; text-decoration: " + (underline ? "underline" : "none") + "; font-size: 16px;\">" +
         member_text(m, "text", "Click here") + "</a></div>";
}

std::string render_image(const Json& m, ExportKind kind, const UrlMap& urls) {
  std::string src = member_text(m, "src", "");
  if (kind == ExportKind::kSite) src = urls.local_for(src);
  const std::string caption = member_text(m, "caption", "");
  return "<figure" + layout_attribute(m, kind) + " style=\"margin: 20px 0;\"><img src=\"" + src + "\" alt=\"" +
         caption + "\" style=\"max-width: 100%; height: auto;\"><figcaption>" + caption + "</figcaption></figure>";
}

std::string render_row(const Json& m, ExportKind kind, const UrlMap& urls) {
  std::string html = "<div style=\"display: flex; gap: 20px; margin: 20px 0;\">";
  // Children that are missing or not a list give an empty flex row. Each child that passes
  // galleries::is_given is rendered through render_module with the same kind, so rows can nest.
  // The row itself takes no layout class.
  if (m.contains("children") && m["children"].is_array()) {
    for (const Json& child : m["children"]) {
      if (!galleries::is_given(child)) continue;
      html += "<div style=\"flex: 1; padding: 10px;\">" + render_module(child, kind, urls) + "</div>";
    }
  }
  return html + "</div>";
}

std::string render_navigation(const Json& m) {
  std::string html = "<nav style=\"background: " + member_text(m, "backgroundColor", "#2c3e50") +
                     "; padding: 15px 20px; margin: 20px 0; border-radius: 4px;\">";
  const std::string color = member_text(m, "textColor", "#ffffff");
  if (m.contains("items") && m["items"].is_array()) {
    for (const Json& item : m["items"]) {
      html += "<a href=\"" + member_text(item, "url", "#") + "\" style=\"color: " + color +
              "; text-decoration: none; margin-right: 20px;\">" + member_text(item, "label", "Link") + "</a>";
    }
  }
  return html + "</nav>";
}

std::string placeholder(const std::string& type) {
  return "<div style=\"margin: 20px 0;\">[" + type + " module]</div>";
}

}  // namespace

std::string render_module(const Json& module, ExportKind kind, const UrlMap& urls) {
  // A non-object module is treated as an empty object, which renders as an empty text block
  // because type defaults to text.
  const Json& m = module.is_object() ? module : Json::object();
  const std::string type = member_text(m, "type", "text");
  if (type == "text") return render_text(m, kind, urls);
  if (type == "button") return render_button(m, kind);
  if (type == "image") return render_image(m, kind, urls);
  if (type == "row") return render_row(m, kind, urls);
  // The page export handles only the four types above; every other type, known or not, becomes a
  // placeholder.
  if (kind == ExportKind::kPage) return placeholder(type);
  if (type == "link") return render_link(m, kind);
  if (type == "navigation") return render_navigation(m);
  if (type == "code-screenshot") return render_code_screenshot(m, urls);
  if (type == "form") return render_form(m);
  return placeholder(type);
}

std::string render_page_document(const Json& page, const std::vector<Json>& modules, ExportKind kind,
                                 const UrlMap& urls) {
  std::string body;
  // Each module takes its own line, indented eight spaces, in the order given.
  for (const Json& module : modules) body += "        " + render_module(module, kind, urls) + "\n";
  return "<!DOCTYPE html>\n"
         "<html lang=\"en\">\n"
         "<head>\n"
         "    <meta charset=\"UTF-8\">\n"
         "    <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n"
         "    <title>" + member_text(page, "title", "Page") + "</title>\n"
         "    <meta name=\"description\" content=\"" + member_text(page, "description", "") + "\">\n"
         "    <link rel=\"stylesheet\" href=\"css/modules-styles.css\">\n"
         "    <style>\n"
         "        body { margin: 0; font-family: system-ui, -apple-system, sans-serif; }\n"
         "        .module-container { max-width: 1200px; margin: 0 auto; padding: 20px; }\n"
         "    </style>\n"
         "</head>\n"
         "<body>\n"
         "    <div class=\"module-container\">\n" + body +
         "    </div>\n"
         "</body>\n"
         "</html>\n";
}

}  // namespace orvex::builders
