/*
 * Drives web_post, web_post_form and the Dropbox upload against a local httplib server, which
 * listens on a free loopback port in its own thread. The fixture serves a slow route, an echo that
 * answers 201, and a route at the Dropbox upload path that records what it was sent.
 */
#include "media/web_client.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <thread>

#include "context/app_context.h"
#include "media/dropbox_api.h"
#include "support/loop_lock_probe.h"

namespace orvex::media {
namespace {

TEST(WebClient, FormEncodingKeepsOrderAndUsesPlusForSpaces) {
  // Order is kept and a space becomes '+'. The redirect's ':', '/', '?', '=' and '&' are
  // percent-encoded, "~-._" stays as it is, and "ü" becomes its two UTF-8 bytes.
  EXPECT_EQ(form_encode({{"scope", "a b"}, {"redirect_uri", "http://h:1/x?y=1&z"}, {"k~-._", "ü"}}),
            "scope=a+b&redirect_uri=http%3A%2F%2Fh%3A1%2Fx%3Fy%3D1%26z&k~-._=%C3%BC");
}

// A service that answers only after a while, to see the time-out and the released lock.
class SlowService : public ::testing::Test {
 protected:
  void SetUp() override {
    server.Post("/slow", [](const httplib::Request&, httplib::Response& response) {
      // 2500 ms outlasts the 1-second limit that the time-out test sets.
      std::this_thread::sleep_for(std::chrono::milliseconds(2500));
      response.set_content("late", "text/plain");
    });
    server.Post("/2/files/upload", [this](const httplib::Request& request, httplib::Response& response) {
      // The whole request is copied so the test can inspect it after the call returns.
      upload = request;
      response.set_content(R"({"id": "id:1"})", "application/json");
    });
    server.Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
      response.status = 201;
      response.set_content(request.get_header_value("Content-Type") + "|" + request.body, "text/plain");
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
  }
  void TearDown() override {
    // stop() ends listen_after_bind; without it the join would wait forever.
    server.stop();
    thread.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

  httplib::Server server;
  httplib::Request upload;  // the last upload the service was sent
  std::thread thread;
  int port = 0;
};

TEST_F(SlowService, AnswersWithStatusAndBody) {
  // The 201 shows that a non-200 status comes back as it is. The echoed body shows the form
  // content type that web_post_form adds.
  WebAnswer answer = web_post_form(url("/echo"), {{"a", "1"}}, 5);
  EXPECT_EQ(answer.status, 201);
  EXPECT_EQ(answer.body, "application/x-www-form-urlencoded|a=1");
}

TEST_F(SlowService, DropboxUploadSendsTheTokenTheEscapedPathAndTheBytes) {
  context::AppContext context;
  context.settings.dropbox_content_url = url("");
  // The bytes contain a NUL, so the string is built with an explicit length of 4.
  WebAnswer answer = dropbox_upload(context, "tok", "/tutorial_backgrounds/café.png", std::string("P\0NG", 4), 5);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, R"({"id": "id:1"})");
  EXPECT_EQ(upload.get_header_value("Authorization"), "Bearer tok");
  EXPECT_EQ(upload.get_header_value("Dropbox-API-Arg"),
            R"({"path":"/tutorial_backgrounds/caf\u00e9.png","mode":"overwrite"})");
  EXPECT_EQ(upload.get_header_value("Content-Type"), "application/octet-stream");
  EXPECT_EQ(upload.body, std::string("P\0NG", 4));
}

TEST_F(SlowService, TimesOutWithASentenceAndLetsOthersRunMeanwhile) {
  EXPECT_TRUE(orvex::testing::lets_others_run_during([&] {
    try {
      web_post(url("/slow"), {}, "", 1);
      ADD_FAILURE() << "no time-out";
    } catch (const WebError& error) {
      // "1 seconds" comes straight from std::to_string of the limit.
      EXPECT_NE(std::string(error.what()).find("did not answer within 1 seconds"), std::string::npos)
          << error.what();
    }
  }));
}

TEST(WebClient, UnreachableServiceIsAClearError) {
  try {
    web_post("http://127.0.0.1:1/x", {}, "", 2);
    FAIL() << "no error";
  } catch (const WebError& error) {
    EXPECT_NE(std::string(error.what()).find("Could not reach http://127.0.0.1:1"), std::string::npos)
        << error.what();
    // The client's own reason, without the service's name, for callers that word it themselves.
    EXPECT_FALSE(error.cause().empty());
    EXPECT_EQ(error.what(), "Could not reach http://127.0.0.1:1: " + error.cause());
  }
}

}  // namespace
}  // namespace orvex::media
