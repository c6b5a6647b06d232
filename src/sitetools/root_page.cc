/*
 * Finds the page of a project that the admin panels and metadata edits work on, gives its browser
 * address, and runs an edit over it. root_page_for checks three places in order: the project's own
 * DATA/<dev_project>/index.html, then the landing pages for the project's type under the preview
 * root, then the preview root's index.html. root_page_url and edit_root_page both call
 * root_page_for, so the address shown and the file rewritten are the same page. The project type
 * is read from the blotter JSON in the project's data folder.
 */
#include "sitetools/root_page.h"

#include <vector>

#include "core/json_io.h"
#include "http/refusal.h"
#include "preview/rooted_preview.h"
#include "projects/project_config.h"

namespace orvex::sitetools {

namespace {

// Uses the error_code overload, so a missing or unreadable path gives false instead of throwing.
bool is_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// Gives "" when read_json_file gives nothing, when the result is not an object, or when
// project_type is not a string. An empty type matches no landing candidates, so the page falls
// back to the preview root's index.html.
std::string project_type_of(const context::AppContext& context, const std::string& dev_project) {
  auto blotter = core::read_json_file(context.data / dev_project / projects::kBlotterFileName);
  if (!blotter || !blotter->is_object() || !(*blotter)["project_type"].is_string()) return "";
  return (*blotter)["project_type"].get<std::string>();
}

// The same landing pages the preview picks for "/", so a panel shows where the user looks.
std::vector<std::string> landing_candidates(const std::string& project_type) {
  if (project_type == "gallery") return {"timeline/index.html"};
  if (project_type == "tutorial") return {"location/white-room.html", "location/index.html"};
  return {};
}

}  // namespace

fs::path root_page_for(const context::AppContext& context, const std::string& dev_project) {
  const fs::path own = context.data / dev_project / "index.html";
  if (is_file(own)) return own;
  const fs::path root = preview::preview_root_for(context, dev_project);
  // The first candidate that exists wins. For example, a tutorial project that has only
  // location/index.html gets that page, because white-room.html is missing.
  for (const std::string& candidate : landing_candidates(project_type_of(context, dev_project))) {
    if (is_file(root / candidate)) return root / candidate;
  }
  // This path is returned even when the file does not exist; edit_root_page checks for it before
  // reading.
  return root / "index.html";
}

std::string root_page_url(const context::AppContext& context, const std::string& dev_project) {
  const fs::path page = root_page_for(context, dev_project);
  // The path is built with the same expression as root_page_for's first choice, which is how the
  // project's own page is told apart from a preview page.
  if (page == context.data / dev_project / "index.html") return "/files/" + dev_project + "/index.html";
  std::string relative = page.lexically_relative(preview::preview_root_for(context, dev_project)).generic_string();
  if (relative == "index.html") relative.clear();
  return "http://" + dev_project + ".localhost:" + std::to_string(context.settings.port) + "/" + relative;
}

void edit_root_page(const context::AppContext& context, const std::string& dev_project,
                    std::string (*edit)(const std::string&, const Json&), const Json& values) {
  const fs::path page = root_page_for(context, dev_project);
  std::error_code error;
  // The check is needed here because root_page_for can return a path that does not exist; the
  // refusal is raised before anything is read or written.
  if (!fs::is_regular_file(page, error)) throw http::Refusal(404, "index.html not found");
  auto text = core::read_text_file(page);
  if (!text) throw std::runtime_error("Cannot read " + page.string());
  // The page is written back even when the edit returns the same text.
  core::write_text_file(page, edit(*text, values));
}

}  // namespace orvex::sitetools
