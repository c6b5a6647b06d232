#pragma once
// How a Dropbox file becomes a gallery photo: its title, location and aspect class.
#include <string>

#include "core/json_io.h"

namespace orvex::media {

using Json = core::Json;

// Each letter that starts the text or follows a non-letter upper-cased, every other
// letter lower-cased (Unicode letters included).
std::string title_case(const std::string& text);

// The extension of a file name as os.path.splitext gives it: from the last dot, unless
// only dots stand before it (".jpg" has none). Empty when there is none.
std::string file_extension(const std::string& name);
std::string file_stem(const std::string& name);

// Whether the lower-cased extension is one of the gallery image types.
bool is_image_extension(const std::string& extension);

// The name without extension, '_' and '-' as spaces, in title case.
std::string photo_title(const std::string& filename);

std::string _extract_location_from_path(const std::string& path);

// "1:1", "4:3" or "16:9" from an entry's media dimensions.
std::string aspect_ratio_class(const Json& entry);

}  // namespace orvex::media
