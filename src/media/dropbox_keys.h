#pragma once
// Which Dropbox application a project's authorisation runs under, and the image limit that
// follows from it; the project key file and the legacy token file.
#include <filesystem>
#include <optional>
#include <string>

#include "context/app_context.h"
#include "http/refusal.h"

namespace orvex::media {

namespace fs = std::filesystem;

inline constexpr int MAX_IMAGES_SHARED_KEY = 12;
inline constexpr int MAX_IMAGES_OWN_KEY = 999;

fs::path project_key_file(const context::AppContext& context, const std::string& dev_project);
fs::path global_key_file(const context::AppContext& context);

// The key in use: the project's key file, then DROPBOX_APP_KEY, then the global key file.
std::optional<std::string> _read_dropbox_app_key(const context::AppContext& context,
                                                 const std::optional<std::string>& dev_project);
bool _is_using_shared_dropbox_key(const context::AppContext& context, const std::string& dev_project);
int _get_max_images_limit(const context::AppContext& context, const std::string& dev_project);

// Stores a project's own key (trimmed; letters and digits only) and returns it. Throws
// http::Refusal 400 for an empty or ill-formed key, other exceptions when it cannot be written.
std::string save_project_app_key(context::AppContext& context, const std::string& dev_project,
                                 const std::string& app_key);

// The old single-token store (DATA_ROOT/security/dropbox_token.txt, user-only). Throws
// http::Refusal 400 "No token provided" for an empty token.
void save_legacy_dropbox_token(const context::AppContext& context, const std::string& token);

// Creates DATA_ROOT/security (one level, user-only) and writes `name` there, user-only.
void write_security_file(const context::AppContext& context, const std::string& name,
                         const std::string& text);

}  // namespace orvex::media
