/*
 * Runs the Dropbox OAuth sign-in with PKCE in two steps that share context.pending_dropbox_auth.
 * start_dropbox_auth checks the project and the app key, stores the verifier, project, starting
 * page and host under a random state, and redirects to Dropbox's authorize page.
 * finish_dropbox_auth must later receive that same state; it takes the entry out, trades the code
 * for tokens and redirects onward. Each outcome is either a 307 with an address or a status with
 * text, and failures go back to the starting page with a dropbox=... query when that page belongs
 * to the workbench.
 */
#include "media/dropbox_auth.h"

#include <optional>

#include "core/crypto.h"
#include "core/text.h"
#include "media/dropbox_keys.h"
#include "media/dropbox_tokens.h"
#include "media/web_client.h"

namespace orvex::media {

namespace {

// finish_dropbox_auth rebuilds this from the stored host, so both steps send the same redirect
// address, which the OAuth code exchange requires.
std::string redirect_uri_for(const std::string& host) { return "http://" + host + "/auth/dropbox/callback"; }

std::string text_of(const Json& entry, const char* name) {
  return entry.contains(name) && entry[name].is_string() ? entry[name].get<std::string>() : "";
}

std::string with_query(const std::string& address, const std::string& query) {
  return address + (address.find('?') != std::string::npos ? "&" : "?") + query;
}

// Failures go back to the page that started the flow only when it is a page of this
// workbench (its own host or the project's preview host), never to an address of elsewhere.
bool is_workbench_page(const context::AppContext& context, const std::string& dev_project,
                       const std::string& address) {
  const std::string port = std::to_string(context.port());
  const std::string hosts[] = {"localhost", "127.0.0.1", dev_project + ".localhost"};
  for (const std::string& host : hosts) {
    std::string prefix = "http://";
    prefix.append(host).append(":").append(port).append("/");
    if (core::starts_with(address, prefix)) return true;
  }
  return false;
}

// The page that started the flow, told why it did not connect, when it is one of ours.
std::optional<std::string> back_with_failure(const context::AppContext& context, const std::string& dev_project,
                                             const std::string& address,
                                             const Fields& query) {
  if (!is_workbench_page(context, dev_project, address)) return std::nullopt;
  // The failure fields are form-encoded and appended to the starting page with with_query.
  return with_query(address, form_encode(query));
}

std::string return_address(const context::AppContext& context, const std::string& dev_project,
                           const std::string& return_url) {
  const std::string port = std::to_string(context.port());
  // Only back to a page of the workbench or of the project's preview, never elsewhere.
  if (!return_url.empty() && is_workbench_page(context, dev_project, return_url)) {
    return with_query(return_url, "dropbox=connected");
  }
  // When there is no usable return_url, this one project goes to a fixed creator page on
  // localhost. Every other project goes to its preview grid in edit mode.
  if (dev_project == "html_builder_template") {
    return "http://localhost:" + port +
           "/files/orvex_html_project_source/source/dist/creator/index.html?dropbox=connected";
  }
  return "http://" + dev_project + ".localhost:" + port + "/grid/?edit=1";
}

}  // namespace

PkcePair _pkce_pair() {
  PkcePair pair;
  // The verifier comes from 32 random bytes. The challenge is the base64url form of the SHA-256 of
  // that verifier text, as the S256 method sent below expects.
  pair.verifier = core::base64url_encode(core::random_bytes(32), false);
  pair.challenge = core::base64url_encode(core::sha256_raw(pair.verifier), false);
  return pair;
}

AuthOutcome start_dropbox_auth(context::AppContext& context, const std::string& dev_project,
                               const std::string& return_url, const std::string& referer,
                               const std::string& host) {
  // The project must have a blotter before anything is stored. Its name is HTML-escaped because
  // the text goes back in the answer body.
  if (!fs::exists(context.data / dev_project / "orvex_blotter.json")) {
    return {"", 404, "Project '" + core::html_escape(dev_project) + "' not found"};
  }
  auto key = _read_dropbox_app_key(context, dev_project);
  if (!key) {
    // An explicit return_url takes precedence over the Referer header when choosing where a
    // failure goes back.
    const std::string back_to = !return_url.empty() ? return_url : referer;
    if (auto back = back_with_failure(context, dev_project, back_to, {{"dropbox", "no-key"}}))
      return {*back, 307, ""};
    return {"", 500, "Dropbox app key missing. Admin: set DROPBOX_APP_KEY or security/dropbox_app_key.txt"};
  }
  const PkcePair pair = _pkce_pair();
  // 18 random bytes encode to 24 base64url characters. This state keys the pending entry and comes
  // back on the callback.
  const std::string state = core::base64url_encode(core::random_bytes(18), false);
  // Without a request host, the callback goes to localhost on this workbench's port.
  const std::string callback_host = host.empty() ? "localhost:" + std::to_string(context.port()) : host;
  // This entry holds what finish_dropbox_auth needs later: the verifier for the exchange, the host
  // for the same redirect address, and the page to go back to.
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
                                const std::string& state, const std::string& dropbox_error) {
  // The state is taken out before anything else, so it can never be presented twice.
  if (!context.pending_dropbox_auth.contains(state)) return {"", 200, "Invalid or expired OAuth state."};
  // pending is declared by value, so its fields stay readable after the entry is erased on the
  // next line.
  const Json pending = context.pending_dropbox_auth[state];
  context.pending_dropbox_auth.erase(state);
  const std::string dev_project = text_of(pending, "dev_project");
  const std::string started_on = text_of(pending, "return_url");
  if (!dropbox_error.empty()) {
    // The user said no on Dropbox's page: there is no code to trade.
    if (auto back = back_with_failure(context, dev_project, started_on, {{"dropbox", "declined"}}))
      return {*back, 307, ""};
    return {"", 500, "Dropbox auth failed: " + core::html_escape(dropbox_error)};
  }
  try {
    // The key is read again at this point, so a key removed between the two steps fails here and
    // goes back with dropbox=failed.
    auto key = _read_dropbox_app_key(context, dev_project);
    if (!key) throw std::runtime_error("Dropbox app key missing");
    exchange_code_for_tokens(context, dev_project, *key, code, redirect_uri_for(text_of(pending, "host")),
                             text_of(pending, "verifier"));
    // Success uses the stored return_url, but return_address honours it only when it is a
    // workbench page.
    return {return_address(context, dev_project, text_of(pending, "return_url")), 307, ""};
  } catch (const std::exception& error) {
    // Any exception from the key read or the token exchange lands here, and its text travels back
    // as dropbox_reason.
    if (auto back = back_with_failure(context, dev_project, started_on,
                                      {{"dropbox", "failed"}, {"dropbox_reason", error.what()}}))
      return {*back, 307, ""};
    return {"", 500, "Dropbox auth failed: " + core::html_escape(error.what())};
  }
}

}  // namespace orvex::media
