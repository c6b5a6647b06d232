/*
 * Finds a project's Dropbox application key and keeps its OAuth access token usable. The key is
 * looked for in the project's keys folder, then in DROPBOX_APP_KEY, then in the global security
 * folder. The token file holds the access token, its expiry in epoch seconds and the refresh
 * token. A stored token is returned while it has more than a minute left; otherwise it is
 * refreshed against the configured API, written back, and the new one is returned.
 */
#include "builders/dropbox_access.h"

#include <cstdlib>
#include <iostream>

#include "core/json_io.h"
#include "core/text.h"
#include "core/times.h"
#include "net/form_encoding.h"
#include "net/http_client.h"

namespace orvex::builders {

namespace {

namespace fs = std::filesystem;

std::optional<std::string> key_from_file(const fs::path& path) {
  if (!fs::exists(path)) return std::nullopt;
  const auto text = core::read_text_file(path);
  if (!text) return std::nullopt;
  // Whitespace at both ends and any line breaks inside are removed, so a key saved with a trailing
  // newline still matches.
  std::string key = core::replace_all(core::replace_all(core::trim(*text), "\r", ""), "\n", "");
  if (key.empty()) return std::nullopt;
  return key;
}

fs::path tokens_path(const context::AppContext& context, const std::string& dev_project) {
  return context.data / dev_project / "keys" / "tokens" / "dropbox_tokens.json";
}

// A missing or non-numeric member gives the fallback, so a token file without expires_at always
// takes the refresh path.
long long member_seconds(const core::Json& object, const char* name, long long fallback) {
  return object.contains(name) && object[name].is_number() ? object[name].get<long long>() : fallback;
}

}  // namespace

std::optional<std::string> dropbox_app_key(const context::AppContext& context, const std::string& dev_project) {
  if (auto key = key_from_file(context.data / dev_project / "keys" / "dropbox_app_key.txt")) return key;
  if (const char* env = std::getenv("DROPBOX_APP_KEY")) {
    const std::string key = core::trim(env);
    if (!key.empty()) return key;
  }
  return key_from_file(context.data_root / ".orvex" / "security" / "dropbox_app_key.txt");
}

bool is_using_shared_dropbox_key(const context::AppContext& context, const std::string& dev_project) {
  const auto key = dropbox_app_key(context, dev_project);
  // An empty shared key in the settings counts as no shared key, so nothing matches it.
  return key && !context.settings.shared_dropbox_app_key.empty() && *key == context.settings.shared_dropbox_app_key;
}

std::optional<std::string> dropbox_access_token(const context::AppContext& context, const std::string& dev_project) {
  const auto key = dropbox_app_key(context, dev_project);
  if (!key) return std::nullopt;
  const fs::path path = tokens_path(context, dev_project);
  auto tokens = core::read_json_file(path);
  if (!tokens || !tokens->is_object()) return std::nullopt;
  const long long now = core::epoch_seconds();
  // With expires_at 1000 and now 939, 940 > 939 and the stored token is used; at now 940 it is
  // refreshed.
  if (member_seconds(*tokens, "expires_at", 0) - 60 > now) {
    return tokens->contains("access_token") && (*tokens)["access_token"].is_string()
               ? std::optional<std::string>((*tokens)["access_token"].get<std::string>())
               : std::nullopt;
  }
  const net::Request refresh{.method = "POST",
                             .url = context.settings.dropbox_api_url + "/oauth2/token",
                             .headers = {{"Content-Type", "application/x-www-form-urlencoded"}},
                             .body = net::form_encode({{"grant_type", "refresh_token"},
                                                       {"refresh_token", tokens->value("refresh_token", std::string())},
                                                       {"client_id", *key}}),
                             .timeout_seconds = 20,
                             .reach = net::Reach::kConfiguredService};
  std::string failure;
  std::optional<core::Json> answer;
  try {
    const net::Response reply = net::fetch(refresh);
    // The failure text is set before parsing, so an OK reply without a string access_token is
    // reported as such rather than with an empty reason.
    failure = reply.ok() ? "no access token in the answer" : "HTTP " + std::to_string(reply.status);
    if (reply.ok()) answer = core::parse_json(reply.body);
  } catch (const net::FetchError& e) {
    failure = e.what();
  }
  if (!answer || !answer->is_object() || !(*answer)["access_token"].is_string()) {
    std::cout << " Dropbox token refresh failed: " << failure << std::endl;
    return std::nullopt;
  }
  (*tokens)["access_token"] = (*answer)["access_token"];
  (*tokens)["expires_at"] = core::epoch_seconds() + member_seconds(*answer, "expires_in", 14400);
  try {
    // Mode 0600 keeps the tokens readable by the owner only. A failed write returns nothing, so a
    // caller never holds a token the file does not record.
    core::write_json_file(path, *tokens, {.ensure_ascii = false, .mode = 0600});
  } catch (const std::exception& e) {
    std::cout << " Dropbox token refresh failed: " << e.what() << std::endl;
    return std::nullopt;
  }
  return (*tokens)["access_token"].get<std::string>();
}

}  // namespace orvex::builders
