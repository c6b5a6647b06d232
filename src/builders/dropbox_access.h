#pragma once
// What the background upload needs from a project's Dropbox connection: the application
// key in use (project key file, DROPBOX_APP_KEY, global key file), whether it is the
// shared key, and a usable access token from keys/tokens/dropbox_tokens.json, refreshed
// shortly before it expires. Same files and rules as the Dropbox connection pages.
#include <optional>
#include <string>

#include "context/app_context.h"

namespace orvex::builders {

std::optional<std::string> dropbox_app_key(const context::AppContext& context, const std::string& dev_project);
bool is_using_shared_dropbox_key(const context::AppContext& context, const std::string& dev_project);
// A usable access token, or nothing when the project is not connected (or a refresh fails).
std::optional<std::string> dropbox_access_token(const context::AppContext& context, const std::string& dev_project);

}  // namespace orvex::builders
