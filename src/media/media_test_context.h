#pragma once
// The project-model context over temporary roots, wired to the local Dropbox fake (header
// only: test code).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "context/app_context.h"
#include "core/json_io.h"
#include "media/dropbox_auth.h"
#include "media/dropbox_keys.h"
#include "media/dropbox_tokens.h"
#include "projects/model_test_context.h"
#include "support/fake_dropbox.h"

namespace orvex::media::test {

namespace fs = std::filesystem;
using orvex::testing::FakeDropbox;

inline constexpr const char* kOwnKey = "ownkey7AbC123";
inline constexpr const char* kSharedKey = "sharedkey123456";

// The text member `name` of every record of a list, in order.
inline std::vector<std::string> texts_of(const Json& records, const char* name) {
  std::vector<std::string> texts;
  for (const Json& record : records) texts.push_back(record[name]);
  return texts;
}

class MediaTest : public projects::test::ModelTest {
 protected:
  MediaTest() {
    ::unsetenv("DROPBOX_APP_KEY");
    ::unsetenv("IMGBB_API_KEY");
    context.settings.shared_dropbox_app_key = kSharedKey;
    context.settings.dropbox_api_url = dropbox.url();
    context.settings.dropbox_web_url = dropbox.url();
  }

  // A project with its blotter, source folder, trip folder and its own Dropbox key.
  void make_project(const std::string& name, const std::string& type = "gallery",
                    const std::string& key = kOwnKey) {
    ModelTest::make_project(name, Json{{"dev_project", name}, {"project_type", type}});
    fs::create_directories(context.data / name / "source");
    if (!key.empty()) core::write_text_file(context.data / name / "keys" / "dropbox_app_key.txt", key);
  }

  // Tokens as the callback leaves them: a code issued by the fake for a fresh verifier,
  // traded through the real exchange.
  void connect(const std::string& name, long long expires_in = 14400) {
    dropbox.set_expires_in(expires_in);
    const PkcePair pair = _pkce_pair();
    const std::string redirect = "http://localhost:9847/auth/dropbox/callback";
    httplib::Client client(dropbox.url());
    httplib::Params query{{"client_id", *_read_dropbox_app_key(context, name)},
                          {"code_challenge", pair.challenge},
                          {"redirect_uri", redirect},
                          {"state", "s"}};
    auto answer = client.Get("/oauth2/authorize", query, httplib::Headers{});
    ASSERT_TRUE(answer);
    const std::string location = answer->get_header_value("Location");
    const auto start = location.find("code=") + 5;
    const std::string code = location.substr(start, location.find('&', start) - start);
    exchange_code_for_tokens(context, name, *_read_dropbox_app_key(context, name), code, redirect,
                             pair.verifier);
  }

  FakeDropbox dropbox;
};

}  // namespace orvex::media::test
