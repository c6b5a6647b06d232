#pragma once
// The complete static site of an html project: its pages with global modules, the images
// they use (downloaded and local) and the starter's styles and scripts, written into
// source/dist/upload-to-live, the folder that publishing uploads.
#include <filesystem>
#include <string>
#include <vector>

#include "builders/web_fetch.h"
#include "context/app_context.h"
#include "core/json_io.h"

namespace orvex::builders {

using Json = core::Json;
namespace fs = std::filesystem;

// One page's modules for the site export: its own, then the global ones (showOnAllPages)
// of every page whose id it does not have yet, sorted by `order`, ties in that order.
std::vector<Json> modules_with_globals(const Json& pages, const std::string& page_id);

struct StaticExport {
  std::size_t pages_created = 0;
  std::size_t images_downloaded = 0;
  fs::path export_path;
  std::vector<std::string> files;
};

// 404 refusal when the project's trip tracking file is missing; 400 for a page or image
// name that is not a plain file name, before anything is written.
StaticExport export_static_site(const context::AppContext& context, const std::string& dev_project,
                                Downloader download = download_image);

}  // namespace orvex::builders
