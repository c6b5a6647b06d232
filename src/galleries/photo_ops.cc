/*
 * Applies in-memory edits to a gallery record: photo order, per-photo fields, a photo's
 * sub-points, and the trip, metadata and locations. The photo editors and find_photo share
 * first_photo_named, which matches only the first photo with a given filename. Reordering instead
 * keys each photo by id, then filename, then position. Trip and metadata changes go through
 * apply_named_fields with a per-call allow list. Trip and location updates copy the trip's
 * sub-points to the record's top-level "sub-points". reorder_photos checks the whole order before
 * it assigns anything, so a refused order leaves the record as it was.
 */
#include "galleries/photo_ops.h"

#include <array>
#include <algorithm>
#include <map>
#include <set>

#include "galleries/gallery_record.h"

namespace orvex::galleries {

namespace {

// Only these 17 names are copied by update_photo_fields. Any other field in an update is dropped
// without notice.
constexpr std::array<const char*, 17> kEditableFields = {
    "caption", "title", "location", "day", "sub-point-name", "sub-point-position", "sub-point-x", "sub-point-y",
    "sub-point-row", "sub-point-col", "notes", "back_of_pic", "emoji", "favorite", "date_taken", "order", "cloudUrl"};

bool is_editable(const std::string& name) {
  return std::any_of(kEditableFields.begin(), kEditableFields.end(), [&](const char* f) { return name == f; });
}

Json member_or_null(const Json& object, const char* name) {
  // Returns null when the value is not an object or lacks the member, and callers treat null as
  // not given.
  return object.is_object() && object.contains(name) ? object[name] : Json();
}

// A photo's key: its id, else its filename, else its position.
Json photo_key(const Json& photo, std::size_t position) {
  const Json id = member_or_null(photo, "id");
  // An empty id is not given, so that photo is keyed by its filename instead:
  // {"id":"","filename":"b.jpg"} keys as "b.jpg".
  if (is_given(id)) return id;
  const Json filename = member_or_null(photo, "filename");
  if (is_given(filename)) return filename;
  // The position key is a number. A bare number in the order makes entry_key return null, so it
  // never matches a position key.
  return Json(position);
}

// The key an entry of the new order names; null when it names none.
Json entry_key(const Json& entry) {
  if (entry.is_string()) return entry;
  if (!entry.is_object()) return Json();
  const Json id = member_or_null(entry, "id");
  // When the id is not given, the filename is used even if it is missing. For example, {"id":""}
  // yields null and the entry is refused.
  return is_given(id) ? id : member_or_null(entry, "filename");
}

// Used only for error text: strings appear bare and other keys as JSON, so the number 1 prints as
// "1".
std::string key_text(const Json& key) { return key.is_string() ? key.get<std::string>() : key.dump(); }

Json* first_photo_named(Json& record, const std::string& filename) {
  if (!record.is_object() || !record.contains("photos") || !record["photos"].is_array()) return nullptr;
  for (Json& photo : record["photos"]) {
    if (photo.is_object() && photo.value("filename", Json("")) == Json(filename)) return &photo;
  }
  return nullptr;
}

Json apply_named_fields(Json& record, const char* field, const Json& changes, const std::set<std::string>& allowed) {
  // The existing member is kept only if it is given and is an object. Otherwise a fresh object
  // replaces it, so a trip stored as "" or as a list is discarded.
  Json target = record.contains(field) && is_given(record[field]) && record[field].is_object() ? record[field]
                                                                                               : Json::object();
  Json applied = Json::array();
  if (changes.is_object()) {
    for (const auto& [name, value] : changes.items()) {
      if (!allowed.count(name)) continue;
      target[name] = value;
      applied.push_back(name);
    }
  }
  // The field is written back even when nothing was applied, so an empty change on a bare record
  // still creates "trip": {}.
  record[field] = target;
  return applied;
}

}  // namespace

void reorder_photos(Json& record, const Json& order) {
  const Json photos = photos_of(record);
  if (!order.is_array() || order.size() != photos.size()) throw GalleryError("New order must contain all photos");
  std::map<Json, std::size_t> by_key;
  // Photos sharing a key collapse into one map entry, and the later index wins. An order naming
  // that key twice then yields duplicate positions and is refused below, so such photos can never
  // be reordered.
  for (std::size_t i = 0; i < photos.size(); ++i) by_key[photo_key(photos[i], i)] = i;
  std::vector<std::size_t> positions;
  for (const Json& entry : order) {
    const Json key = entry_key(entry);
    auto found = key.is_null() ? by_key.end() : by_key.find(key);
    if (found == by_key.end()) throw GalleryError("Invalid photo key: " + (key.is_null() ? entry.dump() : key_text(key)));
    positions.push_back(found->second);
  }
  // The lengths are already equal, so distinct positions mean every photo is named exactly once.
  // For example, [0,0,2] gives a set of size 2, not 3, and is refused.
  if (std::set<std::size_t>(positions.begin(), positions.end()).size() != positions.size()) {
    throw GalleryError("New order must contain all photos");
  }
  Json reordered = Json::array();
  for (std::size_t position : positions) reordered.push_back(photos[position]);
  // The record is touched only here, after every check has passed.
  record["photos"] = reordered;
}

int update_photo_fields(Json& record, const Json& updates) {
  int count = 0;
  for (const Json& update : updates) {
    const Json filename = update.is_object() ? update.value("filename", Json("")) : Json("");
    // An update whose filename is not a string is skipped. An update without a filename looks up
    // "".
    if (!filename.is_string()) continue;
    Json* photo = first_photo_named(record, filename.get<std::string>());
    if (!photo) continue;
    const Json fields = member_or_null(update, "fields");
    if (fields.is_object()) {
      for (const auto& [name, value] : fields.items()) {
        if (is_editable(name)) (*photo)[name] = value;
      }
    }
    // The count covers updates that found a photo, even when none of their fields was editable.
    ++count;
  }
  return count;
}

const Json& find_photo(const Json& record, const std::string& filename) {
  // The const_cast exists only to share the lookup. The photo found is returned as const and is
  // not changed.
  Json* photo = first_photo_named(const_cast<Json&>(record), filename);
  if (!photo) throw GalleryError("Photo not found: " + filename);
  return *photo;
}

void replace_photo_sub_points(Json& record, const std::string& filename, const Json& sub_points) {
  Json* photo = first_photo_named(record, filename);
  if (!photo) throw GalleryError("Photo not found: " + filename);
  (*photo)["sub-points"] = sub_points;
}

Json apply_trip_update(Json& record, const Json& changes) {
  static const std::set<std::string> allowed = {"title",      "duration",   "mapImage",   "subtitle",
                                                "travelers",  "textBlocks", "sub-points", "overall-point"};
  Json applied = apply_named_fields(record, "trip", changes, allowed);
  const Json& trip = record["trip"];
  // The mirror happens whenever the trip holds sub-points after the update, even when this request
  // did not touch them. Changing only mapImage still copies them.
  if (trip.contains("sub-points")) {
    Json points = trip["sub-points"];  // taken before the insertion below can move the trip
    record["sub-points"] = std::move(points);
  }
  return applied;
}

Json apply_metadata_update(Json& record, const Json& changes) {
  static const std::set<std::string> allowed = {"title", "source", "created", "subtitle", "gallery_id"};
  return apply_named_fields(record, "metadata", changes, allowed);
}

void apply_location_update(Json& record, const LocationUpdate& update) {
  // The locations are replaced whole, not merged with the stored ones.
  record["locations"] = update.locations;
  // The trip is changed as a value and put back whole. A reference into the record would
  // not survive adding the top-level `sub-points`: an ordered object keeps its members in
  // one vector, which an insertion may move.
  Json trip = record.contains("trip") && record["trip"].is_object() ? record["trip"] : Json::object();
  // An empty text or empty list keeps the stored value. Only non-empty values overwrite.
  if (!update.overall_point.empty()) trip["overall-point"] = update.overall_point;
  if (!update.sub_points.empty()) trip["sub-points"] = update.sub_points;
  if (!update.map_image.empty()) trip["mapImage"] = update.map_image;
  record["trip"] = std::move(trip);
  // The top-level copy is replaced only when new sub-points were given, which keeps it in step
  // with the trip's.
  if (!update.sub_points.empty()) record["sub-points"] = update.sub_points;
}

}  // namespace orvex::galleries
