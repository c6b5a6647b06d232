/*
 * Gathers the image records the site export downloads. The imgbb and linked buckets of the trip
 * tracking file's image_usage are read first, then each is extended with records from the
 * project's image tracking file, deduplicated by URL. The image tracking file is read once per
 * call. If it is missing or unreadable, it contributes nothing, and an unreadable file is reported
 * on the console.
 */
#include "builders/tracked_images.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "builders/module_markup.h"
#include "galleries/gallery_record.h"
#include "media/image_tracking.h"

namespace orvex::builders {

namespace fs = std::filesystem;

namespace {

const Json& usage_of(const Json& doc) {
  static const Json empty = Json::object();
  // The static empty object lets the function return a reference for documents lacking
  // image_usage.
  return doc.is_object() && doc.contains("image_usage") ? doc["image_usage"] : empty;
}

// The image tracking file of the project, or an empty object when there is none.
Json picked_images_doc(const context::AppContext& context, const std::string& dev_project) {
  const std::optional<fs::path> path = media::tracked_images_file(context, dev_project);
  if (!path) return Json::object();
  std::string error;
  auto doc = core::read_json_file(*path, &error);
  if (doc) return *doc;
  // A read failure is printed and treated as having no picked images, so the export continues.
  std::cout << " Could not read the image list " << path->string() << ": " << error << std::endl;
  return Json::object();
}

// The trip file's records of one bucket, then the picked ones of that bucket it lacks.
std::vector<ImageRecord> merged_bucket(const Json& trip_doc, const Json& picked, const char* bucket) {
  std::vector<ImageRecord> records = image_records(usage_of(trip_doc), bucket);
  // Deduplication compares URLs only. A picked record whose URL is already known is dropped even
  // if it names another file, and repeated URLs within the trip file are all kept.
  for (ImageRecord& record : image_records(usage_of(picked), bucket)) {
    const bool known = std::any_of(records.begin(), records.end(),
                                   [&](const ImageRecord& r) { return r.url == record.url; });
    if (!known) records.push_back(std::move(record));
  }
  return records;
}

}  // namespace

std::vector<ImageRecord> image_records(const Json& usage, const char* bucket) {
  std::vector<ImageRecord> records;
  if (!usage.is_object() || !usage.contains(bucket) || !usage[bucket].is_object()) return records;
  const Json& images = usage[bucket].contains("images") ? usage[bucket]["images"] : Json::array();
  if (!images.is_array()) return records;
  for (const Json& image : images) {
    if (!image.is_object() || !image.contains("url") || !galleries::is_given(image["url"])) continue;
    // The filename is kept as raw JSON, and null means the export generates the name.
    records.push_back({member_text(image, "url", ""), image.contains("filename") ? image["filename"] : Json()});
  }
  return records;
}

TrackedImages tracked_images(const context::AppContext& context, const std::string& dev_project,
                             const Json& trip_doc) {
  const Json picked = picked_images_doc(context, dev_project);
  return {merged_bucket(trip_doc, picked, "imgbb"), merged_bucket(trip_doc, picked, "linked")};
}

}  // namespace orvex::builders
