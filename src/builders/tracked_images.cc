#include "builders/tracked_images.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "builders/module_markup.h"

namespace orvex::builders {

namespace fs = std::filesystem;

namespace {

const Json& usage_of(const Json& doc) {
  static const Json empty = Json::object();
  return doc.is_object() && doc.contains("image_usage") ? doc["image_usage"] : empty;
}

// The file the image tracking writes for this project, as it chooses it.
fs::path image_tracking_file(const context::AppContext& context, const std::string& dev_project) {
  const fs::path project = context.data / dev_project;
  const fs::path dist = project / "source" / "dist" / "orvex_dropper.json";
  return fs::exists(dist) ? dist : project / "orvex_dropper.json";
}

Json read_tracking_or_empty(const fs::path& path) {
  if (!fs::exists(path)) return Json::object();
  std::string error;
  auto doc = core::read_json_file(path, &error);
  if (doc) return *doc;
  std::cout << " Could not read the image list " << path.string() << ": " << error << std::endl;
  return Json::object();
}

}  // namespace

std::vector<ImageRecord> image_records(const Json& usage, const char* bucket) {
  std::vector<ImageRecord> records;
  if (!usage.is_object() || !usage.contains(bucket) || !usage[bucket].is_object()) return records;
  const Json& images = usage[bucket].contains("images") ? usage[bucket]["images"] : Json::array();
  if (!images.is_array()) return records;
  for (const Json& image : images) {
    if (!image.is_object() || !image.contains("url") || !json_truthy(image["url"])) continue;
    records.push_back({member_text(image, "url", ""), image.contains("filename") ? image["filename"] : Json()});
  }
  return records;
}

std::vector<ImageRecord> tracked_images(const context::AppContext& context, const std::string& dev_project,
                                        const Json& trip_doc, const char* bucket) {
  std::vector<ImageRecord> records = image_records(usage_of(trip_doc), bucket);
  const Json picked = read_tracking_or_empty(image_tracking_file(context, dev_project));
  for (ImageRecord& record : image_records(usage_of(picked), bucket)) {
    const bool known = std::any_of(records.begin(), records.end(),
                                   [&](const ImageRecord& r) { return r.url == record.url; });
    if (!known) records.push_back(std::move(record));
  }
  return records;
}

}  // namespace orvex::builders
