/*
 * Decides which tracking file, blotter and export folder a page-builder request works on, then
 * saves modules or pages into them and exports pages as HTML files. A host of the form
 * <project>.localhost selects that project's trip and project folders; any other host selects the
 * starter template's dist folder, which has no blotter. Saves write the tracking file first and,
 * for a project, repeat the same change in the blotter. Both files must sit in folders that
 * already exist. Page file names are checked before the export writes anything.
 */
#include "builders/html_builder.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>

#include "builders/module_markup.h"
#include "core/fs_util.h"
#include "core/regex.h"
#include "core/times.h"
#include "http/refusal.h"

namespace orvex::builders {

std::optional<std::string> project_from_host(const std::string& host) {
  // Only lowercase letters, digits and hyphens form the project: "shop-1.localhost:8080" gives
  // "shop-1", while "Shop.localhost" or "shop.localhost.example" gives nothing.
  static const core::Regex pattern(R"(^([a-z0-9-]+)\.localhost(?::\d+)?$)");
  const auto match = pattern.search(host);
  if (!match) return std::nullopt;
  return match->group(1);
}

BuilderTarget builder_target(const context::AppContext& context, const std::string& host) {
  BuilderTarget target;
  target.dev_project = project_from_host(host);
  if (target.dev_project) {
    const fs::path trip = context.data / (*target.dev_project + "_trip");
    target.tracking_file = trip / "orvex_dropper.json";
    target.blotter = context.data / *target.dev_project / "orvex_blotter.json";
    target.export_dir = trip / "exported";
  } else {
    const fs::path dist = context.data_root / "orvex_html_project_source" / "source" / "dist";
    target.tracking_file = dist / "orvex_dropper.json";
    target.export_dir = dist / "exported";
  }
  return target;
}

std::string utc_now_iso_z() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // This is the remainder modulo 1000000, the fraction within the current second; 3400
  // microseconds prints as ".003400Z".
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  char fraction[16];
  std::snprintf(fraction, sizeof fraction, ".%06lldZ", static_cast<long long>(micros));
  return std::string(text) + fraction;
}

Json read_json_or_empty(const fs::path& path) {
  if (!fs::exists(path)) return Json::object();
  std::string error;
  auto value = core::read_json_file(path, &error);
  // A file that exists but does not parse throws with the reader's message instead of counting as
  // empty.
  if (!value) throw std::runtime_error(error);
  return *value;
}

void write_json_into_existing_dir(const fs::path& path, const Json& value) {
  // The parent is checked first, so a missing trip or project folder fails here with a
  // file-not-found message naming the full path.
  if (!fs::is_directory(path.parent_path())) {
    throw std::runtime_error("No such file or directory: '" + path.string() + "'");
  }
  core::write_json_file(path, value);
}

namespace {

// Puts the modules on the current page of one file's html_builder and stamps it.
void apply_module_save(Json& doc, const std::string& page, const Json& modules, const Json& settings,
                       const std::string& stamp) {
  // Missing levels are created along the way. An existing page keeps its other keys while its
  // modules are replaced, and the settings are replaced whole.
  if (!doc.contains("html_builder")) doc["html_builder"] = Json{{"pages", Json::object()}, {"settings", Json::object()}};
  Json& builder = doc["html_builder"];
  if (!builder.contains("pages")) builder["pages"] = Json::object();
  if (!builder["pages"].contains(page)) builder["pages"][page] = Json::object();
  builder["pages"][page]["modules"] = modules;
  builder["settings"] = settings;
  builder["last_modified"] = stamp;
  // The same stamp goes on the builder and on the document's top level.
  doc["last_modified"] = stamp;
}

std::string current_page_of(const Json& doc) {
  if (doc.contains("html_builder") && doc["html_builder"].is_object() &&
      doc["html_builder"].contains("current_page")) {
    return doc["html_builder"]["current_page"].get<std::string>();
  }
  // A file without html_builder or without current_page saves into "index".
  return "index";
}

}  // namespace

ModuleSave save_builder_modules(const BuilderTarget& target, const Json& modules, const Json& settings) {
  Json doc = read_json_or_empty(target.tracking_file);
  if (!doc.is_object()) throw std::runtime_error("the tracking file does not hold a JSON object");
  // The page and stamp are taken once from the tracking file and reused for the blotter. Both
  // files therefore get the same page and time even if the blotter records another current page.
  ModuleSave result{current_page_of(doc), modules.size(), utc_now_iso_z()};
  apply_module_save(doc, result.page, modules, settings, result.timestamp);
  // The tracking file is written before the blotter is read, so a failure at the blotter leaves
  // the tracking save in place.
  write_json_into_existing_dir(target.tracking_file, doc);
  if (!target.dev_project) {
    std::cout << " HTML builder template modules saved to dropper" << std::endl;
    return result;
  }
  std::cout << " HTML builder modules saved to dropper for project: " << *target.dev_project << std::endl;
  Json blotter = read_json_or_empty(target.blotter);
  if (!blotter.is_object()) throw std::runtime_error("the blotter does not hold a JSON object");
  apply_module_save(blotter, result.page, modules, settings, result.timestamp);
  write_json_into_existing_dir(target.blotter, blotter);
  std::cout << " HTML builder modules synced to blotter for project: " << *target.dev_project << std::endl;
  return result;
}

namespace {

void apply_pages_save(const fs::path& path, const Json& pages, const std::string& current_page) {
  Json doc = read_json_or_empty(path);
  if (!doc.is_object()) throw std::runtime_error("'" + path.string() + "' does not hold a JSON object");
  // Only pages and current_page are replaced; settings and last_modified stay as they were, and no
  // stamp is written.
  if (!doc.contains("html_builder")) doc["html_builder"] = Json::object();
  doc["html_builder"]["pages"] = pages;
  doc["html_builder"]["current_page"] = current_page;
  write_json_into_existing_dir(path, doc);
}

}  // namespace

void save_builder_pages(const BuilderTarget& target, const Json& pages, const std::string& current_page) {
  apply_pages_save(target.tracking_file, pages, current_page);
  if (!target.dev_project) {
    std::cout << " Pages saved to template dropper" << std::endl;
    return;
  }
  std::cout << " Pages saved to dropper for project: " << *target.dev_project << std::endl;
  apply_pages_save(target.blotter, pages, current_page);
  std::cout << " Pages synced to blotter for project: " << *target.dev_project << std::endl;
}

std::string page_file_name(const std::string& page_id, const Json& page) {
  if (page.is_object() && page.contains("slug")) {
    const Json& slug = page["slug"];
    // A non-string slug is used as its JSON text, so 5 becomes "5". The name is not checked here;
    // require_page_file_names does that.
    return slug.is_string() ? slug.get<std::string>() : slug.dump();
  }
  return page_id + ".html";
}

void require_plain_file_name(const Json& name, const std::string& what) {
  if (name.is_string() && core::is_plain_name(name.get<std::string>())) return;
  // Strings are shown as given and other values as JSON, so a null slug reads as "null" in the
  // refusal.
  const std::string shown = name.is_string() ? name.get<std::string>() : name.dump();
  throw http::Refusal(400, "The " + what + " \"" + shown +
                                "\" cannot be used as a file name: it must be one plain name without "
                                "\"/\" or \"\\\", and not \".\" or \"..\".");
}

namespace {

std::vector<Json> stored_modules(const Json& page) {
  std::vector<Json> modules;
  if (page.is_object() && page.contains("modules") && page["modules"].is_array()) {
    // The modules are copied out; a page without a modules array renders with none.
    for (const Json& m : page["modules"]) modules.push_back(m);
  }
  return modules;
}

}  // namespace

void require_page_file_names(const Json& pages) {
  for (const auto& [id, page] : pages.items()) {
    if (page.is_object() && page.contains("slug")) {
      require_plain_file_name(page["slug"], "page file name");
    } else {
      // A page without a slug is checked as "<id>.html", the same name page_file_name will give
      // it.
      require_plain_file_name(Json(id + ".html"), "page id");
    }
  }
}

PageExport export_pages(const fs::path& export_dir, const Json& pages) {
  // Every name is checked before the folder is made or any file is written, so one bad slug leaves
  // the export untouched.
  require_page_file_names(pages);
  fs::create_directory(export_dir);  // its parent must exist: no project folders are made here
  PageExport result{{}, export_dir};
  for (const auto& [id, page] : pages.items()) {
    // Files are written and listed in the order the pages object iterates.
    const std::string name = page_file_name(id, page);
    core::write_text_file(export_dir / name,
                          render_page_document(page, stored_modules(page), ExportKind::kPage));
    std::cout << " Generated: " << name << std::endl;
    result.files.push_back(name);
  }
  return result;
}

}  // namespace orvex::builders
