#pragma once
// Uploading images to imgbb and keeping its key.
#include <optional>
#include <stdexcept>
#include <string>

#include "context/app_context.h"
#include "core/json_io.h"
#include "core/refusal.h"

namespace orvex::media {

using Json = core::Json;

inline constexpr const char* kImgbbKeyMissing =
    "ImgBB API key not configured. Add IMGBB_API_KEY to .env or security/imgbb_api_key.txt";
inline constexpr long kImgbbTimeout = 30;

// IMGBB_API_KEY as it is, else DATA_ROOT/security/imgbb_api_key.txt trimmed.
std::optional<std::string> read_imgbb_key(const context::AppContext& context);

// Stores the key user-only; throws KeyRefusal("No key provided") when empty.
void save_imgbb_key(const context::AppContext& context, const std::string& api_key);

// An upload that ends the request with `status` and `what()` as the answer's error.
class UploadFailure : public core::Refusal {
 public:
  using core::Refusal::Refusal;
};

// POST /api/images/upload-imgbb: {success, url, thumb_url, delete_url, message}.
Json upload_to_imgbb(const context::AppContext& context, const std::string& bytes);

// POST /api/project/{p}/images/upload-local: {success, url, filename, message}; logs.
Json upload_local_image(context::AppContext& context, const std::string& dev_project,
                        const std::string& filename, const std::string& bytes);

}  // namespace orvex::media
