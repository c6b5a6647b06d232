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

// One bucket of the trip tracking file `trip_doc`, followed by the same bucket of the
// project's image tracking file (source/dist/orvex_dropper.json, else orvex_dropper.json in
// the project folder) for each URL the trip file does not hold there. A tracking file that
// cannot be read is passed over with a console line.
std::vector<ImageRecord> tracked_images(const context::AppContext& context, const std::string& dev_project,
                                        const Json& trip_doc, const char* bucket);

}  // namespace orvex::builders
