#pragma once
// Pulls images that a site shows from other hosts into its own images/ folder and points
// every reference at the copy on the production domain.
#include <filesystem>
#include <string>
#include <vector>

#include "core/json_io.h"

namespace orvex::publish {

namespace fs = std::filesystem;
using Json = core::Json;

// "img_<first 8 hex of MD5(url)>.<ext>", ext from the URL (jpg when not an image type).
std::string consolidated_image_name(const std::string& url);

// The external image addresses in `text`, in order of first appearance, without repeats.
std::vector<std::string> find_external_image_urls(const std::string& text, const std::string& imgbb_host);

// {images_consolidated, images_folder, images_skipped: [{url, reason}]}. The addresses come
// from the site's files, so only public addresses are fetched (and `allowed_hosts`, "host"
// or "host:port"), without redirects, within 30 seconds and the client's size cap. Throws
// only when images/ cannot be made.
Json consolidate_images_to_production(const fs::path& upload_folder, const std::string& production_url,
                                      const fs::path& project_folder, const std::string& imgbb_host,
                                      const std::vector<std::string>& allowed_hosts = {});

}  // namespace orvex::publish
