/*
 * Tests Dropbox app-key resolution, the image cap under the shared key, PKCE pairs, the
 * authorisation start and callback, and token refresh, all against the fixture's fake Dropbox
 * server. The flow is driven the way a browser drives it: the start answers a redirect to the
 * fake's authorize page, an httplib client follows that page to a Location carrying code and
 * state, and the callback receives those two values. After success, refusal or failure the tests
 * check that context.pending_dropbox_auth is empty and that no token file was written when the
 * flow failed. Tests that set DROPBOX_APP_KEY unset it before they end, so that later tests do not
 * resolve that key.
 */
#include "media/dropbox_auth.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/crypto.h"
#include "media/media_test_context.h"

namespace orvex::media::test {
namespace {

// Parses the text after the first '?'. Without a '?', npos + 1 wraps to 0 and the whole string is
// parsed. Values come back percent-decoded, which the redirect_uri comparison in
// CallbackReturnAddresses depends on. A missing name reads as "".
std::string query_value(const std::string& url, const std::string& name) {
  httplib::Params params;
  httplib::detail::parse_query_text(url.substr(url.find('?') + 1), params);
  auto found = params.find(name);
  return found == params.end() ? "" : found->second;
}

TEST_F(MediaTest, KeyResolutionOrderAndCleaning) {
  make_project("p", "gallery", "");
  EXPECT_FALSE(_read_dropbox_app_key(context, "p"));  // the shared key is never a fallback
  // The global file is the last fallback, and its surrounding blanks and newline are trimmed.
  core::write_text_file(global_key_file(context), "  globalkey1\n");
  EXPECT_EQ(_read_dropbox_app_key(context, "p"), "globalkey1");
  ::setenv("DROPBOX_APP_KEY", " envkey1 ", 1);
  // The environment key outranks the global file and is trimmed too.
  EXPECT_EQ(_read_dropbox_app_key(context, "p"), "envkey1");
  // The project file outranks both. Line breaks inside it are removed after trimming, so
  // "abc\r\ndef\n" reads as "abcdef".
  core::write_text_file(project_key_file(context, "p"), "abc\r\ndef\n");
  EXPECT_EQ(_read_dropbox_app_key(context, "p"), "abcdef");
  // With no project given, the project file is skipped and resolution falls to the environment.
  EXPECT_EQ(_read_dropbox_app_key(context, std::nullopt), "envkey1");
  ::unsetenv("DROPBOX_APP_KEY");
}

TEST_F(MediaTest, SharedKeyLimitsImagesUntilAnOwnKeyIsSaved) {
  make_project("p", "gallery", "");
  // With no key at all, the project counts as not using the shared key.
  EXPECT_FALSE(_is_using_shared_dropbox_key(context, "p"));
  ::setenv("DROPBOX_APP_KEY", kSharedKey, 1);
  EXPECT_TRUE(_is_using_shared_dropbox_key(context, "p"));
  // The shared key caps a project at 12 images. A resolved own key allows 999.
  EXPECT_EQ(_get_max_images_limit(context, "p"), 12);
  // Saving trims the key and returns the stored form.
  EXPECT_EQ(save_project_app_key(context, "p", " MyOwnKey42 "), "MyOwnKey42");
  EXPECT_EQ(*core::read_text_file(project_key_file(context, "p")), "MyOwnKey42");
  // The saved project file now wins resolution over the shared key still set in the environment.
  EXPECT_FALSE(_is_using_shared_dropbox_key(context, "p"));
  EXPECT_EQ(_get_max_images_limit(context, "p"), 999);
  ::unsetenv("DROPBOX_APP_KEY");
  // The cases are a hyphen, empty, blank-only and non-ASCII letters. Only ASCII letters and digits
  // pass.
  for (const char* bad : {"my-key", "", "   ", "ключ1"}) {
    EXPECT_THROW(save_project_app_key(context, "p", bad), http::Refusal) << bad;
  }
  // A refused save leaves the previously stored key untouched.
  EXPECT_EQ(*core::read_text_file(project_key_file(context, "p")), "MyOwnKey42");
}

TEST(Pkce, VerifierAndChallengeFollowS256) {
  const PkcePair first = _pkce_pair();
  const PkcePair second = _pkce_pair();
  // 32 random bytes encode to 43 base64url characters without padding. A 32-byte SHA-256 digest
  // also gives 43.
  EXPECT_EQ(first.verifier.size(), 43u);
  EXPECT_EQ(first.challenge.size(), 43u);
  // No padding and no characters of the standard base64 alphabet appear.
  EXPECT_EQ(first.verifier.find_first_of("=+/"), std::string::npos);
  EXPECT_EQ(first.challenge, core::base64url_encode(core::sha256_raw(first.verifier), false));
  EXPECT_NE(first.verifier, second.verifier);
}

TEST_F(MediaTest, StartRefusesUnknownProjectAndMissingKey) {
  // An unknown project is answered 404 before any key is looked up.
  AuthOutcome unknown = start_dropbox_auth(context, "nope", "", "", "localhost:9847");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.page, "Project 'nope' not found");
  make_project("p", "gallery", "");
  AuthOutcome keyless = start_dropbox_auth(context, "p", "", "", "localhost:9847");
  EXPECT_EQ(keyless.status, 500);
  EXPECT_EQ(keyless.page,
            "Dropbox app key missing. Admin: set DROPBOX_APP_KEY or security/dropbox_app_key.txt");
  // A refused start leaves nothing pending.
  EXPECT_TRUE(context.pending_dropbox_auth.empty());
}

TEST_F(MediaTest, StartThenCallbackStoresTokensAndUsesTheStateOnce) {
  make_project("p");
  AuthOutcome start =
      start_dropbox_auth(context, "p", "", "http://localhost:9847/dash?x=1", "localhost:5555");
  ASSERT_EQ(start.status, 307);
  EXPECT_EQ(start.redirect.substr(0, start.redirect.find('?')), dropbox.url() + "/oauth2/authorize");
  EXPECT_NE(start.redirect.find(
                "?client_id=" + std::string(kOwnKey) +
                "&response_type=code&redirect_uri=http%3A%2F%2Flocalhost%3A5555%2Fauth%2Fdropbox%2Fcallback"
                "&code_challenge="),
            std::string::npos);
  EXPECT_NE(
      start.redirect.find("&code_challenge_method=S256&token_access_type=offline&scope=files.metadata.read+"
                          "files.content.read+account_info.read+sharing.write&state="),
      std::string::npos);
  const std::string state = query_value(start.redirect, "state");
  // The state in the authorize address is 24 characters long.
  EXPECT_EQ(state.size(), 24u);

  httplib::Client browser(dropbox.url());
  // The fake's authorize page redirects straight back with a code and the same state.
  auto page = browser.Get(start.redirect.substr(dropbox.url().size()));
  ASSERT_TRUE(page);
  const std::string back = page->get_header_value("Location");
  AuthOutcome done = finish_dropbox_auth(context, query_value(back, "code"), query_value(back, "state"));
  // The referer already has a query, so "&dropbox=connected" is appended rather than
  // "?dropbox=connected".
  EXPECT_EQ(done.redirect, "http://localhost:9847/dash?x=1&dropbox=connected") << done.page;
  EXPECT_EQ(dropbox.exchange_count(), 1);  // the fake checked verifier, client id and redirect

  const fs::path tokens_file = _dropbox_tokens_path(context, "p");
  Json tokens = read_json(tokens_file);
  EXPECT_EQ(tokens["access_token"], dropbox.current_access_token());
  EXPECT_EQ(tokens["refresh_token"], dropbox.refresh_token());
  // The expiry is stored as an absolute time about 14400 seconds ahead, allowing 5 seconds of
  // drift.
  EXPECT_NEAR(tokens["expires_at"].get<double>(), _now_ts() + 14400, 5);
  EXPECT_EQ(tokens["token_type"], "bearer");
  // The token file is readable and writable only by its owner.
  EXPECT_EQ(fs::status(tokens_file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // The state was consumed by the first callback, so reusing it gets the 200 error page instead of
  // a second exchange.
  AuthOutcome again = finish_dropbox_auth(context, query_value(back, "code"), state);
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.page, "Invalid or expired OAuth state.");
}

TEST_F(MediaTest, CallbackReturnAddresses) {
  make_project("p");
  make_project("html_builder_template");
  struct Case {
    std::string project, return_url, expected;
  } cases[] = {
      {"p", "http://localhost:9847/dashboard/project/p", "http://localhost:9847/dashboard/project/p?dropbox=connected"},
      {"p", "http://evil.example/b", "http://p.localhost:9847/grid/?edit=1"},  // never to another site
      {"p", "", "http://p.localhost:9847/grid/?edit=1"},
      {"html_builder_template", "",
       "http://localhost:9847/files/orvex_html_project_source/source/dist/creator/"
       "index.html?dropbox=connected"},
  };
  for (const Case& c : cases) {
    // An empty host makes the callback address fall back to localhost:9847. A return URL on
    // another site is ignored in favour of the project's preview address.
    AuthOutcome start = start_dropbox_auth(context, c.project, c.return_url, "", "");
    httplib::Client browser(dropbox.url());
    auto page = browser.Get(start.redirect.substr(dropbox.url().size()));
    ASSERT_TRUE(page);
    const std::string back = page->get_header_value("Location");
    EXPECT_EQ(query_value(start.redirect, "redirect_uri"), "http://localhost:9847/auth/dropbox/callback");
    EXPECT_EQ(finish_dropbox_auth(context, query_value(back, "code"), query_value(back, "state")).redirect,
              c.expected);
  }
}

TEST_F(MediaTest, RefusedCodeAnswersTheFailurePageAndWritesNothing) {
  make_project("p");
  AuthOutcome start = start_dropbox_auth(context, "p", "", "", "localhost:9847");
  // The code is unknown to the fake, so the token exchange is refused. With no referer and no
  // return URL, there is no workbench page to go back to.
  AuthOutcome done = finish_dropbox_auth(context, "made-up-code", query_value(start.redirect, "state"));
  EXPECT_EQ(done.status, 500);
  // rfind(prefix, 0) == 0 checks only that the page starts with this text. Dropbox's answer may
  // follow.
  EXPECT_EQ(done.page.rfind("Dropbox auth failed: Dropbox token endpoint answered 400", 0), 0u) << done.page;
  EXPECT_FALSE(fs::exists(_dropbox_tokens_path(context, "p")));
  // The pending entry is removed even though the exchange failed.
  EXPECT_TRUE(context.pending_dropbox_auth.empty());
}

// A failure goes back to the workbench page that started the flow, in a form that page can
// put into words; an address of elsewhere gets the failure page, never the redirect.
TEST_F(MediaTest, FailuresGoBackToTheWorkbenchPageThatStartedTheFlow) {
  make_project("p");
  // "bare" has no usable key, so its start answers the failure itself and never reaches Dropbox.
  make_project("bare", "gallery", "");
  const std::string dash = "http://localhost:9847/dashboard/project/p";
  struct Case {
    std::string name, project, return_url, dropbox_error, code;
    int status;
    std::string redirect_start;  // of the answer's redirect, or "" for a page
  } cases[] = {
      {"no key", "bare", dash, "", "", 307, dash + "?dropbox=no-key"},
      {"no key, preview page", "bare", "http://bare.localhost:9847/grid/?edit=1", "", "", 307,
       "http://bare.localhost:9847/grid/?edit=1&dropbox=no-key"},
      {"no key, foreign page", "bare", "http://example.test/x", "", "", 500, ""},
      {"no key, other port", "bare", "http://localhost:1234/x", "", "", 500, ""},
      {"declined", "p", dash, "access_denied", "", 307, dash + "?dropbox=declined"},
      {"declined, foreign page", "p", "http://example.test/x", "access_denied", "", 500, ""},
      {"refused code", "p", dash, "", "made-up-code", 307,
       dash + "?dropbox=failed&dropbox_reason=Dropbox+token+endpoint+answered+400"},
  };
  for (const Case& c : cases) {
    AuthOutcome outcome = start_dropbox_auth(context, c.project, c.return_url, "", "localhost:9847");
    // Only "p" reaches Dropbox. For "bare", a 307 is already the no-key return and must not be
    // passed to the callback.
    if (outcome.status == 307 && c.project == "p") {
      outcome = finish_dropbox_auth(context, c.code, query_value(outcome.redirect, "state"), c.dropbox_error);
    }
    EXPECT_EQ(outcome.status, c.status) << c.name << ": " << outcome.page;
    // An empty expected prefix matches any redirect, so the next check additionally demands that
    // page cases carry no redirect.
    EXPECT_EQ(outcome.redirect.rfind(c.redirect_start, 0), 0u) << c.name << ": " << outcome.redirect;
    if (c.redirect_start.empty()) {
      EXPECT_EQ(outcome.redirect, "") << c.name;
    }
  }
  // None of the failure cases wrote tokens or left a state behind.
  EXPECT_FALSE(fs::exists(_dropbox_tokens_path(context, "p")));
  EXPECT_TRUE(context.pending_dropbox_auth.empty());
}

TEST_F(MediaTest, RefreshHappensWithinTheLastMinute) {
  make_project("p");
  connect("p");
  Json tokens = read_json(_dropbox_tokens_path(context, "p"));
  // With 61 seconds left, the stored access token is still returned unchanged.
  tokens["expires_at"] = _now_ts() + 61;
  _save_tokens(context, "p", tokens);
  EXPECT_EQ(_get_access_token(context, "p"), tokens["access_token"].get<std::string>());
  EXPECT_EQ(dropbox.refresh_count(), 0);

  // With 60 seconds left, the token counts as expiring and one refresh is made.
  tokens["expires_at"] = _now_ts() + 60;
  _save_tokens(context, "p", tokens);
  const auto refreshed = _get_access_token(context, "p");
  EXPECT_EQ(dropbox.refresh_count(), 1);
  ASSERT_TRUE(refreshed);
  EXPECT_NE(*refreshed, tokens["access_token"].get<std::string>());
  Json stored = read_json(_dropbox_tokens_path(context, "p"));
  EXPECT_EQ(stored["access_token"], *refreshed);
  EXPECT_EQ(stored["refresh_token"], dropbox.refresh_token());
  // The refreshed expiry is again about 14400 seconds ahead.
  EXPECT_GT(stored["expires_at"].get<long long>(), _now_ts() + 14000);
}

TEST_F(MediaTest, FailedRefreshLeavesTheTokensAndAnswersNone) {
  make_project("p");
  // The token expires in 30 seconds, so the next read must refresh.
  connect("p", 30);  // already inside the last minute
  const std::string before = *core::read_text_file(_dropbox_tokens_path(context, "p"));
  dropbox.refuse_tokens(400);
  EXPECT_FALSE(_get_access_token(context, "p"));
  // A refused refresh leaves the stored file byte for byte as it was.
  EXPECT_EQ(*core::read_text_file(_dropbox_tokens_path(context, "p")), before);
  core::write_text_file(_dropbox_tokens_path(context, "p"), "{not json");
  // An unparsable token file also yields no token rather than an exception.
  EXPECT_FALSE(_get_access_token(context, "p"));
  // Deleting reports true when a file was removed and false when none remained.
  EXPECT_TRUE(delete_tokens(context, "p"));
  EXPECT_FALSE(delete_tokens(context, "p"));
}

}  // namespace
}  // namespace orvex::media::test
