/*
 * Builds the two JSON listings of gallery projects from the registry. active_galleries keeps
 * untrashed gallery records along with their registry key and display name. gallery_index reads
 * the trip copy, or else the source copy, for photo count, title, thumbnail and Dropbox state, and
 * sorts by last_modified. gallery_list reads only the source copy and sorts by created_at. URLs
 * and paths use the registry key, while the shown name comes from dev_project.
 */
#include "galleries/gallery_lists.h"

#include <algorithm>
#include <iostream>

#include "galleries/gallery_record.h"
#include "projects/registry.h"

namespace orvex::galleries {

namespace {

// key is the registry key, used for every URL and copy path. dev_project is the name shown, and
// record is the registry entry.
struct GalleryProject {
  std::string key;
  std::string dev_project;
  Json record;
};

// Loads the registry afresh on each call. If "projects" is not an object the result is empty.
// Records that are not objects, or whose type is not gallery, are skipped. Only an is_trashed
// equal to true hides a project.
std::vector<GalleryProject> active_galleries(const context::AppContext& context) {
  std::vector<GalleryProject> found;
  const Json registry = projects::load_project_registry(context);
  const Json records = registry.value("projects", Json::object());
  if (!records.is_object()) return found;
  for (const auto& [key, record] : records.items()) {
    if (!record.is_object() || record.value("project_type", Json()) != "gallery") continue;
    if (record.value("is_trashed", Json()) == true) continue;
    const Json name = record.value("dev_project", Json());
    // A dev_project that is missing, not a string or empty falls back to the key. For example, key
    // "trips" with dev_project "" shows as "trips".
    found.push_back({key, name.is_string() && !name.get<std::string>().empty() ? name.get<std::string>() : key, record});
  }
  return found;
}

Json view_urls(const context::AppContext& context, const std::string& key) {
  const std::string base = "http://" + key + ".localhost:" + std::to_string(context.port()) + "/";
  return Json{{"timeline", base + "timeline/"}, {"mystery", base + "mystery/"}, {"grid", base + "grid/"}};
}

// Answers "" for a non-object, a missing field or a non-string field, so callers never throw on a
// record's shape.
std::string text_field(const Json& object, const char* name) {
  if (!object.is_object() || !object.contains(name) || !object[name].is_string()) return "";
  return object[name].get<std::string>();
}

// Only the first photo is used. cloudUrl wins, and localPath is used when cloudUrl is empty or
// absent.
std::string thumbnail_of(const Json& photos) {
  if (photos.empty() || !photos[0].is_object()) return "";
  const std::string cloud = text_field(photos[0], "cloudUrl");
  return cloud.empty() ? text_field(photos[0], "localPath") : cloud;
}

// trip and dropbox_folder default to empty objects, and a non-object value in them yields "" from
// text_field. dropbox_connected needs a non-empty string shared_link.
void fill_from_record(Json& entry, const Json& data) {
  const Json photos = photos_of(data);
  entry["photos_count"] = photos.size();
  const Json trip = data.is_object() ? data.value("trip", Json::object()) : Json::object();
  entry["trip_title"] = text_field(trip, "title");
  entry["trip_subtitle"] = text_field(trip, "subtitle");
  entry["thumbnail_url"] = thumbnail_of(photos);
  const Json folder = data.is_object() ? data.value("dropbox_folder", Json::object()) : Json::object();
  entry["dropbox_connected"] = !text_field(folder, "shared_link").empty();
}

Json index_entry(const context::AppContext& context, const GalleryProject& gallery) {
  Json entry = Json::object();
  entry["dev_project"] = gallery.dev_project;
  entry["created_at"] = gallery.record.value("created_at", Json());
  entry["last_modified"] = gallery.record.value("last_modified", Json());
  entry["preview_urls"] = view_urls(context, gallery.key);
  const std::string api = "/api/gallery/" + gallery.key + "/export?template=";
  entry["export_urls"] = Json{{"timeline", api + "timeline"}, {"mystery", api + "mystery"}, {"grid", api + "grid"}};
  entry["edit_url"] = "http://" + gallery.key + ".localhost:" + std::to_string(context.port()) + "/grid/?edit=1";
  // Defaults are set first, so a gallery with no copy, or an unreadable one, still gets every
  // field.
  entry["photos_count"] = 0;
  entry["trip_title"] = "";
  entry["trip_subtitle"] = "";
  entry["thumbnail_url"] = "";
  entry["dropbox_connected"] = false;
  std::error_code missing;
  fs::path copy = trip_copy_path(context, gallery.key);
  // The trip copy is preferred; the source copy is used only when the trip copy is absent.
  if (!fs::exists(copy, missing)) copy = source_copy_path(context, gallery.key);
  if (!fs::exists(copy, missing)) return entry;  // a gallery not filled yet: nothing to report
  try {
    fill_from_record(entry, read_gallery_record(copy));
  } catch (const std::exception& error) {
    // Errors are printed, not thrown. Fields that were filled before the error stay, and the rest
    // keep their defaults.
    std::cout << "Error reading gallery data for " << gallery.dev_project << ": " << error.what() << std::endl;
  }
  return entry;
}

// A non-number sorts as -1e300, after any real number in the descending order.
double sort_number(const Json& value) { return value.is_number() ? value.get<double>() : -1e300; }

std::string sort_text(const Json& value) {
  // A non-string created_at compares as this text. Comparison is by text, so timestamps in one
  // shared format sort newest first.
  return value.is_string() ? value.get<std::string>() : std::string("1970-01-01T00:00:00");
}

}  // namespace

Json gallery_index(const context::AppContext& context) {
  std::vector<Json> entries;
  for (const GalleryProject& gallery : active_galleries(context)) entries.push_back(index_entry(context, gallery));
  // stable_sort keeps registry order among entries whose sort keys are equal.
  std::stable_sort(entries.begin(), entries.end(), [](const Json& a, const Json& b) {
    return sort_number(a["last_modified"]) > sort_number(b["last_modified"]);
  });
  return Json(entries);
}

Json gallery_list(const context::AppContext& context) {
  std::vector<Json> entries;
  for (const GalleryProject& gallery : active_galleries(context)) {
    Json entry = Json::object();
    entry["dev_project"] = gallery.dev_project;
    // Every entry offers the same three styles, with timeline as the default.
    entry["available_styles"] = Json{"timeline", "mystery", "grid"};
    entry["default_style"] = "timeline";
    entry["created_at"] = gallery.record.value("created_at", Json());
    entry["preview_urls"] = view_urls(context, gallery.key);
    entry["gallery_urls"] = view_urls(context, gallery.key);
    entry["dropbox_status_url"] = "/api/project/" + gallery.key + "/dropbox/status";
    entry["photos_count"] = 0;
    // photos_count stays 0 and trip_title stays absent unless the source copy reads, so a gallery
    // with only a trip copy lists no title.
    try {
      const Json data = read_gallery_record(source_copy_path(context, gallery.key));
      entry["photos_count"] = photos_of(data).size();
      const Json trip = data.is_object() ? data.value("trip", Json::object()) : Json::object();
      entry["trip_title"] = text_field(trip, "title");
    } catch (const std::exception&) {
      // A gallery without a readable source copy is still listed, with no photos.
    }
    entries.push_back(entry);
  }
  // Descending by created_at text. Ties keep their registry order.
  std::stable_sort(entries.begin(), entries.end(), [](const Json& a, const Json& b) {
    return sort_text(a["created_at"]) > sort_text(b["created_at"]);
  });
  return Json(entries);
}

}  // namespace orvex::galleries
