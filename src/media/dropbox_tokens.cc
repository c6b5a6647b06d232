/*
 * Keeps a project's Dropbox tokens in a user-only JSON file and hands out a current access token.
 * exchange_code_for_tokens writes the first record. _get_access_token serves the stored access
 * token while more than 60 seconds remain, and otherwise calls refresh, which rewrites only
 * access_token and expires_at. Both go through token_call, which turns a refused answer, a
 * non-object body or a missing access token into an exception.
 */
#include "media/dropbox_tokens.h"

#include <sys/stat.h>

#include <iostream>
#include <stdexcept>

#include "core/times.h"
#include "media/dropbox_keys.h"
#include "media/web_client.h"

namespace orvex::media {

namespace {

// The token endpoint's JSON answer, or an exception naming what went wrong. The body of a
// refusal is Dropbox's error description and carries no token.
Json token_call(const context::AppContext& context, const Fields& fields) {
  WebAnswer answer = web_post_form(dropbox_token_url(context), fields, kTokenCallTimeout);
  if (!answer.ok()) {
    // Only the first 300 characters of the body go into the message, which refresh then logs.
    throw std::runtime_error("Dropbox token endpoint answered " + std::to_string(answer.status) + ": " +
                             answer.body.substr(0, 300));
  }
  std::string error;
  auto parsed = core::parse_json(answer.body, &error);
  if (!parsed || !parsed->is_object())
    throw std::runtime_error("Dropbox token endpoint answered no JSON object");
  // Checking here lets every caller read access_token as a string without testing it again.
  if (!(*parsed)["access_token"].is_string())
    throw std::runtime_error("Dropbox answered without an access token");
  return *parsed;
}

long long lifetime_of(const Json& answer) {
  // A missing or non-numeric expires_in falls back to kDefaultTokenLifetime, so a token stored at
  // time 1000 gets expires_at 15400.
  const Json& value = answer.contains("expires_in") ? answer["expires_in"] : Json();
  return value.is_number() ? value.get<long long>() : kDefaultTokenLifetime;
}

std::string text_or(const Json& answer, const char* name, const std::string& fallback) {
  return answer.contains(name) && answer[name].is_string() ? answer[name].get<std::string>() : fallback;
}

// tokens arrives as a copy and only access_token and expires_at are replaced, so the refresh token
// and scope are written back as they were.
std::optional<std::string> refresh(const context::AppContext& context, const std::string& dev_project,
                                   const std::string& app_key, Json tokens) {
  try {
    Json answer = token_call(context, {{"grant_type", "refresh_token"},
                                       {"refresh_token", text_or(tokens, "refresh_token", "")},
                                       {"client_id", app_key}});
    // A disconnect while the refresh was on its way must not be undone by this write.
    if (!fs::exists(_dropbox_tokens_path(context, dev_project))) return std::nullopt;
    tokens["access_token"] = answer["access_token"];
    tokens["expires_at"] = _now_ts() + lifetime_of(answer);
    _save_tokens(context, dev_project, tokens);
    return answer["access_token"].get<std::string>();
  } catch (const std::exception& error) {
    // Network, Dropbox and write failures alike end in nullopt, which the callers treat the same
    // as not being connected.
    std::cout << " Dropbox token refresh failed for " << dev_project << ": " << error.what() << std::endl;
    return std::nullopt;
  }
}

}  // namespace

std::string dropbox_token_url(const context::AppContext& context) {
  return context.settings.dropbox_api_url + "/oauth2/token";
}

fs::path _dropbox_tokens_path(const context::AppContext& context, const std::string& dev_project) {
  return context.data / dev_project / "keys" / "tokens" / "dropbox_tokens.json";
}

void _save_tokens(const context::AppContext& context, const std::string& dev_project, const Json& tokens) {
  const fs::path path = _dropbox_tokens_path(context, dev_project);
  // Only the tokens folder is set to 0700, and only when this call creates it; an existing folder
  // keeps its mode.
  if (!fs::is_directory(path.parent_path())) {
    fs::create_directories(path.parent_path());
    ::chmod(path.parent_path().c_str(), 0700);
  }
  core::write_json_file(path, tokens, {.ensure_ascii = false, .mode = 0600});
}

std::optional<Json> _load_tokens(const context::AppContext& context, const std::string& dev_project) {
  auto tokens = core::read_json_file(_dropbox_tokens_path(context, dev_project));
  if (!tokens || !tokens->is_object()) return std::nullopt;
  return tokens;
}

long long _now_ts() { return core::epoch_seconds(); }

std::optional<std::string> _get_access_token(const context::AppContext& context,
                                             const std::string& dev_project) {
  auto key = _read_dropbox_app_key(context, dev_project);
  if (!key) return std::nullopt;
  auto tokens = _load_tokens(context, dev_project);
  if (!tokens) return std::nullopt;
  const Json& expires = (*tokens).contains("expires_at") ? (*tokens)["expires_at"] : Json();
  // A missing or non-numeric expires_at reads as 0, which forces a refresh.
  const long long expires_at = expires.is_number() ? expires.get<long long>() : 0;
  // With expires_at 1000, the 60-second margin means the stored token is served at time 939 and
  // refreshed from 940 on.
  if (expires_at - 60 > _now_ts()) {
    if ((*tokens)["access_token"].is_string()) return (*tokens)["access_token"].get<std::string>();
  }
  return refresh(context, dev_project, *key, *tokens);
}

void exchange_code_for_tokens(const context::AppContext& context, const std::string& dev_project,
                              const std::string& app_key, const std::string& code,
                              const std::string& redirect_uri, const std::string& verifier) {
  Json answer = token_call(context, {{"code", code},
                                     {"grant_type", "authorization_code"},
                                     {"client_id", app_key},
                                     {"redirect_uri", redirect_uri},
                                     {"code_verifier", verifier}});
  Json tokens = Json::object();
  tokens["access_token"] = answer["access_token"];
  // A missing refresh_token is stored as an empty string, which refresh later sends as it is.
  tokens["refresh_token"] = text_or(answer, "refresh_token", "");
  tokens["expires_at"] = _now_ts() + lifetime_of(answer);
  tokens["scope"] = text_or(answer, "scope", DROPBOX_SCOPES);
  tokens["token_type"] = text_or(answer, "token_type", "bearer");
  _save_tokens(context, dev_project, tokens);
}

bool delete_tokens(const context::AppContext& context, const std::string& dev_project) {
  const fs::path path = _dropbox_tokens_path(context, dev_project);
  std::error_code error;
  // The error_code form makes an unreadable path report false, as if there were no token file.
  if (!fs::exists(path, error)) return false;
  fs::remove(path);
  return true;
}

}  // namespace orvex::media
