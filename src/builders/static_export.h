#pragma once
// The complete static site of an html project: its pages with global modules, the images
// they use (downloaded and local) and the starter's styles and scripts, written into
// source/dist/upload-to-live, the folder that publishing uploads.
#include <filesystem>
#include <string>
#include <vector>

#include "context/app_context.h"
#include "core/json_io.h"
#include "net/http_client.h"

namespace orvex::builders {

using Json = core::Json;
namespace fs = std::filesystem;

// One page's modules for the site export: its own, then the global ones (showOnAllPages)
// of every page whose id it does not have yet, sorted by `order`, ties in that order.
std::vector<Json> modules_with_globals(const Json& pages, const std::string& page_id);

// An image the export left out, and why ("HTTP 404", "127.0.0.1 is not a public address").
struct SkippedImage {
  std::string url;
  std::string reason;
};

struct StaticExport {
  std::size_t pages_created = 0;
  std::size_t images_downloaded = 0;
  fs::path export_path;
  std::vector<std::string> files;
  std::vector<SkippedImage> images_skipped;
};

// The downloader the site export uses; tests replace it.
using Downloader = net::Response (*)(const net::Request& request);

// 404 refusal when the project's trip tracking file is missing; 400 for a page or image
// name that is not a plain file name, before anything is written. The images are those of
// the trip tracking file and those the picker recorded (see tracked_images.h). Addresses come
// from the project's data, so only public addresses are fetched (and the hosts the
// settings allow), each within 10 seconds and the client's size cap.
StaticExport export_static_site(const context::AppContext& context, const std::string& dev_project,
                                Downloader download = net::fetch);

}  // namespace orvex::builders
