#pragma once
// Turning a Dropbox folder into a gallery record, or into nodes of a tutorial.
#include <string>

#include "context/app_context.h"
#include "core/json_io.h"

namespace orvex::media {

using Json = core::Json;

struct GenerationResult {
  int status = 200;
  Json body;
};

// The trip a generated gallery gets when the caller sends none.
Json default_generated_trip();

// The tutorial node for the i-th new photo (counting from 0) whose id carries `number`.
Json tutorial_node_from_photo(const Json& photo, std::size_t index, std::size_t number,
                              const std::string& folder_path);

// Fetches the folder's photos and writes the gallery record (gallery) or appends tutorial
// nodes (tutorial). Nothing is written before the fetch has succeeded. `project_type` is
// "gallery" or "tutorial"; the project check is the caller's. A gallery's current record is
// kept by a time-machine snapshot first (gallery_undo.h); the answer's `snapshot_id` names it.
GenerationResult generate_from_dropbox(const context::AppContext& context, const std::string& dev_project,
                                       const std::string& project_type, const std::string& folder_path,
                                       const Json& trip);

}  // namespace orvex::media
