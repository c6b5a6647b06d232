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

// DATA/<dev_project>/index.html when the project has one. The starters keep their pages
// under source/ and preview from the trip folder, so otherwise it is the page the preview
// serves at "/": the type's landing page in the preview root, else the root's index.html.
// The path may not exist.
fs::path root_page_for(const context::AppContext& context, const std::string& dev_project);

// Reads the root page (Refusal kNotFound "index.html not found"), applies the edit and
// writes the page back, also when nothing changed.
void edit_root_page(const context::AppContext& context, const std::string& dev_project,
                    std::string (*edit)(const std::string&, const Json&), const Json& values);

}  // namespace orvex::sitetools
