#include "media/dropbox_auth.h"

#include "core/crypto.h"
#include "core/text.h"
#include "media/dropbox_keys.h"
#include "media/dropbox_tokens.h"
#include "media/web_client.h"

namespace orvex::media {

namespace {

std::string redirect_uri_for(const std::string& host) { return "http://" + host + "/auth/dropbox/callback"; }

std::string text_of(const Json& entry, const char* name) {
  return entry.contains(name) && entry[name].is_string() ? entry[name].get<std::string>() : "";
}

std::string return_address(const context::AppContext& context, const std::string& dev_project,
                           const std::string& return_url) {
  const std::string port = std::to_string(context.port());
  if (!return_url.empty()) {
    return return_url + (return_url.find('?') != std::string::npos ? "&" : "?") + "dropbox=connected";
  }
  if (dev_project == "html_builder_template") {
    return "http://localhost:" + port +
           "/files/orvex_html_project_source/source/dist/creator/index.html?dropbox=connected";
  }
  return "http://" + dev_project + ".localhost:" + port + "/grid/?edit=1";
}

}  // namespace

PkcePair _pkce_pair() {
  PkcePair pair;
  pair.verifier = core::base64url_encode(core::random_bytes(32), false);
  pair.challenge = core::base64url_encode(core::sha256_raw(pair.verifier), false);
  return pair;
}

AuthOutcome start_dropbox_auth(context::AppContext& context, const std::string& dev_project,
                               const std::string& return_url, const std::string& referer,
                               const std::string& host) {
  if (!fs::exists(context.data / dev_project / "orvex_blotter.json")) {
    return {"", 404, "Project '" + core::html_escape(dev_project) + "' not found"};
  }
  auto key = _read_dropbox_app_key(context, dev_project);
  if (!key)
    return {"", 500, "Dropbox app key missing. Admin: set DROPBOX_APP_KEY or security/dropbox_app_key.txt"};
  const PkcePair pair = _pkce_pair();
  const std::string state = core::base64url_encode(core::random_bytes(18), false);
  const std::string callback_host = host.empty() ? "localhost:" + std::to_string(context.port()) : host;
  context.pending_dropbox_auth[state] = Json{{"verifier", pair.verifier},
                                             {"dev_project", dev_project},
                                             {"return_url", !return_url.empty() ? return_url : referer},
                                             {"host", callback_host}};
  const std::string query = form_encode({{"client_id", *key},
                                         {"response_type", "code"},
                                         {"redirect_uri", redirect_uri_for(callback_host)},
                                         {"code_challenge", pair.challenge},
                                         {"code_challenge_method", "S256"},
                                         {"token_access_type", "offline"},
                                         {"scope", DROPBOX_SCOPES},
                                         {"state", state}});
  return {context.settings.dropbox_web_url + "/oauth2/authorize?" + query, 307, ""};
}

AuthOutcome finish_dropbox_auth(context::AppContext& context, const std::string& code,
                                const std::string& state) {
  // The state is taken out before anything else, so it can never be presented twice.
  if (!context.pending_dropbox_auth.contains(state)) return {"", 200, "Invalid or expired OAuth state."};
  const Json pending = context.pending_dropbox_auth[state];
  context.pending_dropbox_auth.erase(state);
  const std::string dev_project = text_of(pending, "dev_project");
  try {
    auto key = _read_dropbox_app_key(context, dev_project);
    if (!key) throw std::runtime_error("Dropbox app key missing");
    exchange_code_for_tokens(context, dev_project, *key, code, redirect_uri_for(text_of(pending, "host")),
                             text_of(pending, "verifier"));
    return {return_address(context, dev_project, text_of(pending, "return_url")), 307, ""};
  } catch (const std::exception& error) {
    return {"", 500, "Dropbox auth failed: " + core::html_escape(error.what())};
  }
}

}  // namespace orvex::media
