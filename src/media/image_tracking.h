#pragma once
// The image_usage section of a project's orvex_dropper.json: recording the images a project
// uses, grouped by where they come from, and listing them per project or for all projects.
#include <filesystem>
#include <optional>
#include <string>

#include "context/app_context.h"
#include "core/json_io.h"

namespace orvex::media {

using Json = core::Json;
namespace fs = std::filesystem;

// The tracking file that track and the per-project list use; absent when none exists.
std::optional<fs::path> tracked_images_file(const context::AppContext& context,
                                            const std::string& dev_project);

// Adds the image to the `source` bucket unless its url is there already, and rewrites the
// file. Throws on an unreadable file or a failed write.
void track_image(const fs::path& file, const std::string& source, const std::string& url,
                 const std::string& filename, const std::string& uploaded_date);

// The images of one bucket, or of local, imgbb, dropbox and linked in that order.
Json list_project_images(const fs::path& file, const std::string& source);

// Every imgbb, dropbox and linked image of every directory under DATA, each address once,
// latest `uploaded_date` first.
Json list_all_images(const context::AppContext& context, const std::string& source);

}  // namespace orvex::media
