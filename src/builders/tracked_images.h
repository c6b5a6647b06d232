#pragma once
// The images a site export downloads. The page builder keeps its pages in the trip tracking
// file, while the image picker records the images it hands out through the image tracking
// of the media services, which writes the dist tracking file (or the root one). Both are
// read so that a picked image is downloaded whichever file holds it.
#include <string>
#include <vector>

#include "context/app_context.h"
#include "core/json_io.h"

namespace orvex::builders {

using Json = core::Json;

struct ImageRecord {
  std::string url;
  Json filename;  // absent (null) when the record names none
};

// The records of one `image_usage` bucket ("imgbb", "linked") that carry a URL, in order.
std::vector<ImageRecord> image_records(const Json& usage, const char* bucket);

// The two lists the export downloads.
struct TrackedImages {
  std::vector<ImageRecord> imgbb;
  std::vector<ImageRecord> linked;
};

// Each bucket of the trip tracking file `trip_doc`, followed by the same bucket of the
// project's image tracking file (the one the media services' image tracking writes, read
// once) for each URL the trip file does not hold there. A tracking file that cannot be read
// is passed over with a console line.
TrackedImages tracked_images(const context::AppContext& context, const std::string& dev_project,
                             const Json& trip_doc);

}  // namespace orvex::builders
