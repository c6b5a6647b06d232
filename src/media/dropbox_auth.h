#pragma once
// The authorisation-code flow with PKCE: the start that sends the browser to Dropbox and
// the callback that trades the code for tokens. Pending authorisations live in
// context.pending_dropbox_auth, keyed by a random state that is good for one callback.
#include <string>

#include "context/app_context.h"

namespace orvex::media {

struct PkcePair {
  std::string verifier;   // 32 CSPRNG bytes, base64url without padding (43 characters)
  std::string challenge;  // SHA-256 of the verifier, base64url without padding
};
PkcePair _pkce_pair();

// What the start or the callback answers: a redirect, or a page with its status.
struct AuthOutcome {
  std::string redirect;  // non-empty: answer 307 to this address
  int status = 200;
  std::string page;  // text of the page otherwise
};

// `return_url`, `referer` and `host` come from the start request.
AuthOutcome start_dropbox_auth(context::AppContext& context, const std::string& dev_project,
                               const std::string& return_url, const std::string& referer,
                               const std::string& host);

// When the flow started on a page of this workbench, a failure (no key, access declined on
// Dropbox's page, a refused code) sends the browser back there with `dropbox` set to "no-key",
// "declined" or "failed" (then `dropbox_reason` holds the reason), so the page can say it in a
// sentence; otherwise the failure is answered as a page. `dropbox_error` is the callback's
// `error` value, set by Dropbox when the user declined.
AuthOutcome finish_dropbox_auth(context::AppContext& context, const std::string& code,
                                const std::string& state, const std::string& dropbox_error = "");

}  // namespace orvex::media
