/*
 * Applies admin panels to a project on disk. It finds the project's root page with root_page_for,
 * passes the page text to the text-only edits in panels.h, writes the result, then updates the
 * project's blotter JSON if one exists. The page is written before the blotter, so a blotter
 * failure leaves the page already changed. Refusals are thrown as http::Refusal with 404 or 400,
 * while unreadable files and malformed blotters throw runtime_error.
 */
#include "sitetools/panel_project.h"

#include <cctype>
#include <functional>

#include "core/text.h"
#include "core/times.h"
#include "http/refusal.h"
#include "projects/project_config.h"
#include "sitetools/panels.h"
#include "sitetools/root_page.h"

namespace orvex::sitetools {

namespace {

using Json = core::Json;

// Unlike active_panels, a missing page here is a 404 refusal, because add and remove need a page
// to edit.
std::string read_root_page(const fs::path& page) {
  std::error_code error;
  if (!fs::is_regular_file(page, error)) throw http::Refusal(404, "index.html not found");
  auto text = core::read_text_file(page);
  if (!text) throw std::runtime_error("Cannot read " + page.string());
  return *text;
}

// Reads, changes and writes the blotter when the project has one.
void update_blotter(const context::AppContext& context, const std::string& dev_project,
                    const std::function<void(Json&)>& change) {
  // The blotter lives under context.data/dev_project, whichever page root_page_for picked.
  const fs::path path = context.data / dev_project / projects::kBlotterFileName;
  std::error_code ec;
  // With no blotter there is nothing to record, and the page edit still stands.
  if (!fs::exists(path, ec)) return;
  std::string error;
  std::optional<Json> blotter = core::read_json_file(path, &error);
  if (!blotter) throw std::runtime_error(error);
  if (!blotter->is_object()) throw std::runtime_error("the blotter is not a JSON object");
  change(*blotter);
  (*blotter)["last_modified"] = core::now_iso();
  core::write_json_file(path, *blotter);
}

// An existing record is kept unchanged, so a module the user switched off stays off when its panel
// is added again.
void register_module(Json& blotter, const std::string& panel_id) {
  Json& modules = blotter["admin_modules"];
  // operator[] on a missing key leaves null; that null is replaced with an empty object, but any
  // other non-object value is an error.
  if (modules.is_null()) modules = Json::object();
  if (!modules.is_object()) throw std::runtime_error("admin_modules is not a JSON object");
  if (!modules.contains(panel_id)) modules[panel_id] = panel_module_record(panel_id);
}

}  // namespace

std::vector<std::string> active_panels(const context::AppContext& context, const std::string& dev_project) {
  const fs::path page = root_page_for(context, dev_project);
  std::error_code error;
  if (!fs::is_regular_file(page, error)) return {};
  auto text = core::read_text_file(page);
  if (!text) throw std::runtime_error("Cannot read " + page.string());
  return _detect_active_panels(*text);
}

void add_panel(const context::AppContext& context, const std::string& dev_project, const std::string& panel_type) {
  const fs::path page = root_page_for(context, dev_project);
  // The edit works on text only, so on an edit error nothing has been written yet.
  const auto [html, error] = _add_panel_to_html(read_root_page(page), panel_type, context.static_dir);
  if (!error.empty()) throw http::Refusal(400, error);
  core::write_text_file(page, html);
  update_blotter(context, dev_project, [&](Json& blotter) { register_module(blotter, panel_type); });
}

void remove_panel(const context::AppContext& context, const std::string& dev_project, const std::string& panel_type) {
  const fs::path page = root_page_for(context, dev_project);
  const auto [html, error] = _remove_panel_from_html(read_root_page(page), panel_type);
  if (!error.empty()) throw http::Refusal(400, error);
  core::write_text_file(page, html);
  // The empty change only refreshes last_modified; the panel's module record stays in
  // admin_modules.
  update_blotter(context, dev_project, [](Json&) {});
}

Json panel_module_record(const std::string& panel_id) {
  // Splits the id on dashes and capitalises the first byte of each word, so "folder-size" becomes
  // "Folder Size" and "seo-analyzer" becomes "Seo Analyzer". Empty words left by doubled dashes
  // stay empty.
  std::vector<std::string> words = core::split(panel_id, '-');
  for (std::string& word : words) {
    // The cast to unsigned char keeps std::toupper defined for bytes above 127.
    if (!word.empty()) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
  }
  Json record = Json::object();
  record["enabled"] = true;
  record["version"] = "1.0.0";
  record["name"] = core::join(words, " ");
  record["description"] = panel_id + " module";
  return record;
}

std::string read_export_dialog(const context::AppContext& context) {
  const fs::path file = context.static_dir / "admin-panels" / "export-dialog.html";
  std::error_code error;
  // A missing dialog is a 404 refusal, while a file that exists but cannot be read throws
  // runtime_error.
  if (!fs::is_regular_file(file, error)) throw http::Refusal(404, "Export dialog not found");
  auto text = core::read_text_file(file);
  if (!text) throw std::runtime_error("Cannot read " + file.string());
  return *text;
}

}  // namespace orvex::sitetools
