#pragma once
// Which page of a project the admin panels go into and the metadata edits rewrite, and
// the rewrite itself.
#include <filesystem>
#include <string>

#include "context/app_context.h"
#include "core/json_io.h"

namespace orvex::sitetools {

namespace fs = std::filesystem;
using Json = core::Json;

// DATA/<dev_project>/index.html, the project's home page, when the project has one (every
// starter brings one). A project without it gets the page its preview serves at "/": the
// type's landing page in the preview root, else the root's index.html. The path may not exist.
fs::path root_page_for(const context::AppContext& context, const std::string& dev_project);

// Where a browser opens that page: /files/<dev_project>/index.html for the project's own
// page, else the page's address on the project's preview host.
std::string root_page_url(const context::AppContext& context, const std::string& dev_project);

// Reads the root page (Refusal 404 "index.html not found"), applies the edit and
// writes the page back, also when nothing changed.
void edit_root_page(const context::AppContext& context, const std::string& dev_project,
                    std::string (*edit)(const std::string&, const Json&), const Json& values);

}  // namespace orvex::sitetools
