/*
 * Reads and rewrites the image_usage section of a project's tracking JSON, where image entries are
 * grouped into buckets by source: local, imgbb, dropbox, linked, or any other name a caller
 * passes. track_image and list_project_images work on the one file that tracked_images_file picks.
 * list_all_images instead scans every directory under data through its own candidate list, which
 * also accepts orvex_blotter.json. A malformed bucket reads as empty, while a file that does not
 * parse, or does not hold an object, throws.
 */
#include "media/image_tracking.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace orvex::media {

namespace {

// total_images is only set by track_image, from the array size; reading code never relies on it.
Json empty_bucket() { return Json{{"total_images", 0}, {"images", Json::array()}}; }

Json default_image_usage() {
  return Json{{"local", empty_bucket()},
              {"imgbb", empty_bucket()},
              {"dropbox", empty_bucket()},
              {"linked", empty_bucket()}};
}

// This strict read lets track_image throw before it writes, so a file that does not parse is never
// overwritten.
Json read_tracking_file(const fs::path& file) {
  std::string error;
  auto value = core::read_json_file(file, &error);
  if (!value) throw std::runtime_error(error);
  if (!value->is_object())
    throw std::runtime_error(file.filename().string() + " does not hold a JSON object");
  return *value;
}

// A missing bucket, a bucket that is not an object, or images that are not an array all give an
// empty array, so callers can loop without checks.
Json bucket_images(const Json& usage, const std::string& name) {
  if (!usage.contains(name) || !usage[name].is_object()) return Json::array();
  const Json& images = usage[name].contains("images") ? usage[name]["images"] : Json();
  return images.is_array() ? images : Json::array();
}

// The first of a directory's candidate files that parses and has image_usage.
std::optional<Json> image_usage_of(const fs::path& dir) {
  // A candidate that fails to parse or lacks an image_usage object falls through to the next, so a
  // broken dist file still lets the root file or the blotter count.
  for (const fs::path& candidate : {dir / "source" / "dist" / "orvex_dropper.json",
                                    dir / "orvex_dropper.json", dir / "orvex_blotter.json"}) {
    auto value = core::read_json_file(candidate);
    if (value && value->is_object() && value->contains("image_usage") &&
        (*value)["image_usage"].is_object()) {
      return (*value)["image_usage"];
    }
  }
  return std::nullopt;
}

// An image without a string date sorts as "", which puts it last in the newest-first order.
std::string date_of(const Json& image) {
  return image.is_object() && image.contains("uploaded_date") && image["uploaded_date"].is_string()
             ? image["uploaded_date"].get<std::string>()
             : "";
}

}  // namespace

std::optional<fs::path> tracked_images_file(const context::AppContext& context,
                                            const std::string& dev_project) {
  // The template's file lives under data_root; if it is absent, the usual lookup runs under
  // data/html_builder_template.
  if (dev_project == "html_builder_template") {
    const fs::path template_file =
        context.data_root / "orvex_html_project_source" / "source" / "dist" / "orvex_dropper.json";
    if (fs::exists(template_file)) return template_file;
  }
  // dist wins over the root file; the _trip directory is never looked at.
  const fs::path dist = context.data / dev_project / "source" / "dist" / "orvex_dropper.json";
  if (fs::exists(dist)) return dist;
  const fs::path root = context.data / dev_project / "orvex_dropper.json";
  if (fs::exists(root)) return root;
  return std::nullopt;
}

void track_image(const fs::path& file, const std::string& source, const std::string& url,
                 const std::string& filename, const std::string& uploaded_date) {
  Json tracking = read_tracking_file(file);
  // A missing section gets all four standard buckets, so a new bucket name is appended after them.
  if (!tracking.contains("image_usage") || !tracking["image_usage"].is_object()) {
    tracking["image_usage"] = default_image_usage();
  }
  Json& usage = tracking["image_usage"];
  if (!usage.contains(source) || !usage[source].is_object()) usage[source] = empty_bucket();
  Json& bucket = usage[source];
  if (!bucket.contains("images") || !bucket["images"].is_array()) bucket["images"] = Json::array();
  Json& images = bucket["images"];
  // Duplicates are checked only within this bucket; the same url may sit in another bucket. A
  // known url is left as it is, keeping its first filename and date.
  const bool known = std::any_of(images.begin(), images.end(), [&](const Json& image) {
    return image.is_object() && image.contains("url") && image["url"] == url;
  });
  if (!known) {
    // New entries go to the front, so each bucket lists the latest addition first.
    images.insert(images.begin(), Json{{"url", url},
                                       {"filename", filename},
                                       {"uploaded_date", uploaded_date},
                                       {"used_in_modules", Json::array()}});
    bucket["total_images"] = images.size();
  }
  // The whole document is rewritten, and its other top-level keys are kept.
  core::write_json_file(file, tracking);
}

Json list_project_images(const fs::path& file, const std::string& source) {
  const Json tracking = read_tracking_file(file);
  if (!tracking.contains("image_usage") || !tracking["image_usage"].is_object()) return Json::array();
  const Json& usage = tracking["image_usage"];
  // A named source returns that bucket alone, even a non-standard one; an unknown name gives an
  // empty array.
  if (!source.empty()) return bucket_images(usage, source);
  Json all = Json::array();
  // With no source, only the four standard buckets are joined, in this order; other bucket names
  // are left out.
  for (const char* name : {"local", "imgbb", "dropbox", "linked"}) {
    for (const Json& image : bucket_images(usage, name)) all.push_back(image);
  }
  return all;
}

Json list_all_images(const context::AppContext& context, const std::string& source) {
  std::vector<std::string> buckets;
  // local is never scanned here; any source other than the three listed leaves buckets empty and
  // so returns an empty list.
  if (source.empty()) {
    buckets = {"imgbb", "dropbox", "linked"};
  } else if (source == "imgbb" || source == "dropbox" || source == "linked") {
    buckets = {source};
  }
  std::vector<Json> kept;
  std::set<std::string> seen;
  std::error_code error;
  // The error_code overloads make a missing or unreadable data directory yield no entries instead
  // of throwing.
  for (const auto& entry : fs::directory_iterator(context.data, error)) {
    if (!entry.is_directory(error)) continue;
    auto usage = image_usage_of(entry.path());
    if (!usage) continue;
    for (const std::string& name : buckets) {
      for (const Json& image : bucket_images(*usage, name)) {
        const std::string url = image.is_object() && image.contains("url") && image["url"].is_string()
                                    ? image["url"].get<std::string>()
                                    : "";
        // Images without a string url are skipped. For a repeated url, the copy met first in
        // directory order is kept.
        if (url.empty() || !seen.insert(url).second) continue;
        kept.push_back(image);
      }
    }
  }
  // Dates are compared as text in descending order, which is chronological for ISO-style dates;
  // the stable sort keeps scan order among equal dates.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const Json& a, const Json& b) { return date_of(a) > date_of(b); });
  return Json(kept);
}

}  // namespace orvex::media
