#pragma once
// Changes to a gallery record in memory: photo order, photo fields, waypoints, trip,
// metadata and locations. Each throws GalleryError (its text is the answer's `error`)
// before changing anything when the request cannot be applied.
#include <stdexcept>
#include <string>

#include "core/json_io.h"

namespace orvex::galleries {

using Json = core::Json;

class GalleryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Puts the photos in the order `order` names them (objects with id/filename, or keys).
void reorder_photos(Json& record, const Json& order);

// Copies the editable fields of each update onto the first photo with its filename;
// returns the number of updates that found a photo.
int update_photo_fields(Json& record, const Json& updates);

// Replaces the `sub-points` of the first photo named `filename`.
void replace_photo_sub_points(Json& record, const std::string& filename, const Json& sub_points);

// The first photo named `filename`; throws "Photo not found: {filename}".
const Json& find_photo(const Json& record, const std::string& filename);

// Sets the allowed fields of `changes` on the object `record[field]`; returns their names
// in request order. `changes` must be an object (null and empty count as none).
Json apply_trip_update(Json& record, const Json& changes);
Json apply_metadata_update(Json& record, const Json& changes);

struct LocationUpdate {
  Json locations = Json::object();
  std::string overall_point;
  Json sub_points = Json::array();
  std::string map_image;
};
void apply_location_update(Json& record, const LocationUpdate& update);

}  // namespace orvex::galleries
