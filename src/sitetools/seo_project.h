#pragma once
// Which files of a project the SEO analysis reads: those its preview serves, and not the
// copies that only sit beside them (backup/ and node_modules/ folders, dot folders, the
// backup manager's archives, secrets).
#include <filesystem>
#include <string>
#include <vector>

#include "context/app_context.h"
#include "core/json_io.h"

namespace orvex::sitetools {

namespace fs = std::filesystem;
using Json = core::Json;

struct SeoFiles {
  std::vector<fs::path> pages;    // *.html and *.htm: the pages, also audited
  std::vector<fs::path> scripts;  // *.jsx, then *.js
};

// The files below `served_root` (a folder under `data`) in the order they are read, each
// group sorted by path. Links are taken only when they lead to a file inside the root.
SeoFiles seo_files(const fs::path& data, const fs::path& served_root);

// The analysis result of the folder `served_root` under `data`, with `audits` of its pages,
// worst first. Files are read one at a time.
Json analyze_served_folder(const fs::path& data, const fs::path& served_root);

// The analysis of the pages the project's preview serves. The project folder must exist.
// Only files are read, so other requests are served meanwhile.
Json analyze_seo(const context::AppContext& context, const std::string& dev_project);

}  // namespace orvex::sitetools
