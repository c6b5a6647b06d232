#pragma once
// A project's Dropbox tokens: the token file, the code exchange and the refresh shortly
// before expiry. Token values never leave these functions except as the access token.
#include <filesystem>
#include <optional>
#include <string>

#include "context/app_context.h"
#include "core/json_io.h"

namespace orvex::media {

using Json = core::Json;
namespace fs = std::filesystem;

inline constexpr const char* DROPBOX_SCOPES =
    "files.metadata.read files.content.read account_info.read sharing.write";
inline constexpr long kDefaultTokenLifetime = 14400;
inline constexpr long kTokenCallTimeout = 20;

std::string dropbox_token_url(const context::AppContext& context);

fs::path _dropbox_tokens_path(const context::AppContext& context, const std::string& dev_project);
// Writes the record user-only (keys/tokens created user-only as needed). Throws on failure.
void _save_tokens(const context::AppContext& context, const std::string& dev_project, const Json& tokens);
// Absent when the file is missing or is not a JSON object.
std::optional<Json> _load_tokens(const context::AppContext& context, const std::string& dev_project);
long long _now_ts();

// A usable access token, refreshed (and the file rewritten) when it expires within 60 s;
// absent without a key, without tokens, or when the refresh fails.
std::optional<std::string> _get_access_token(const context::AppContext& context,
                                             const std::string& dev_project);

// Trades an authorisation code for tokens and writes the token file. Throws with the reason
// (Dropbox's refusal, a network error, a write error).
void exchange_code_for_tokens(const context::AppContext& context, const std::string& dev_project,
                              const std::string& app_key, const std::string& code,
                              const std::string& redirect_uri, const std::string& verifier);

// Deletes the token file; false when there was none.
bool delete_tokens(const context::AppContext& context, const std::string& dev_project);

}  // namespace orvex::media
