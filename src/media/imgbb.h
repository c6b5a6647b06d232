#pragma once
// Uploading images to imgbb and keeping its key.
#include <optional>
#include <stdexcept>
#include <string>

#include "context/app_context.h"
#include "core/json_io.h"
#include "http/refusal.h"

namespace orvex::media {

using Json = core::Json;

inline constexpr const char* kImgbbKeyMissing =
    "ImgBB API key not configured. Add IMGBB_API_KEY to .env or security/imgbb_api_key.txt";
inline constexpr long kImgbbTimeout = 30;

// IMGBB_API_KEY as it is, else DATA_ROOT/security/imgbb_api_key.txt trimmed.
std::optional<std::string> read_imgbb_key(const context::AppContext& context);

// Stores the key user-only; throws http::Refusal 400 "No key provided" when empty.
void save_imgbb_key(const context::AppContext& context, const std::string& api_key);

// POST /api/images/upload-imgbb: {success, url, thumb_url, delete_url, message}. A failed
// upload throws http::Refusal with the status and text it is answered with.
Json upload_to_imgbb(const context::AppContext& context, const std::string& bytes);

// POST /api/project/{p}/images/upload-local: {success, url, filename, message}; logs.
Json upload_local_image(context::AppContext& context, const std::string& dev_project,
                        const std::string& filename, const std::string& bytes);

}  // namespace orvex::media
