/*
 * Tests fetch against a local web server whose handlers record each request path and echo what
 * arrived. Each route triggers one behaviour: an echo, a redirect, a loop, a redirect to another
 * scheme or host, a large body, a slow answer. ClientTest::SetUp installs the routes before
 * starting the server. seen() reads the recorded paths under the same mutex the handler uses, so a
 * test can prove a request never reached the server. page_address builds a public-only request
 * whose one allowed host is the fake itself.
 */
#include "net/http_client.h"

#include <gtest/gtest.h>
#include <chrono>
#include <mutex>
#include <thread>

#include "support/local_web_server.h"
#include "support/loop_lock_probe.h"

namespace orvex::net {
namespace {

// A local service whose answers show what the client sent and did.
class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Routes are added before fake.start(), so every test finds them all in place.
    httplib::Server& server = fake.routes();
    // Noted before the answer goes out, so a test that got its answer sees the path.
    server.set_pre_routing_handler([this](const httplib::Request& r, httplib::Response&) {
      std::lock_guard<std::mutex> lock(mutex);
      paths.push_back(r.path);
      // Unhandled passes the request on to the routes below after recording it.
      return httplib::Server::HandlerResponse::Unhandled;
    });
    server.Post("/echo", [](const httplib::Request& r, httplib::Response& w) {
      w.status = 201;
      // The body shows both the header and the request body as received, so one check covers both.
      w.set_content(r.get_header_value("X-Token") + "|" + r.body, "text/plain");
    });
    server.Get("/image.png", [](const httplib::Request& r, httplib::Response& w) {
      // An empty token after "PNG|" shows that a redirect hop did not carry the request headers.
      w.set_content("PNG|" + r.get_header_value("X-Token"), "image/png");
    });
    server.Get("/moved", [](const httplib::Request&, httplib::Response& w) { w.set_redirect("/image.png"); });
    // Redirects to itself forever, so only the redirect limit ends it.
    server.Get("/loop", [](const httplib::Request&, httplib::Response& w) { w.set_redirect("/loop"); });
    // The target's scheme is outside http and https, which the client does not accept on any hop.
    server.Get("/to-ftp", [](const httplib::Request&, httplib::Response& w) { w.set_redirect("ftp://127.0.0.1/x"); });
    server.Get("/to-loopback", [this](const httplib::Request&, httplib::Response& w) {
      // The same server named as localhost, which the allowed entry does not match, so that hop is
      // checked.
      w.set_redirect(fake.url("/secret", "localhost"));
    });
    server.Get("/secret", [](const httplib::Request&, httplib::Response& w) { w.set_content("SECRET", "text/plain"); });
    server.Get("/big", [](const httplib::Request&, httplib::Response& w) { w.set_content(std::string(2000, 'x'), "text/plain"); });
    // No length is announced, so only the client's body count can catch the size.
    server.Get("/big-chunked", [](const httplib::Request&, httplib::Response& w) {
      w.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
        const std::string piece(500, 'y');
        for (int i = 0; i < 4; ++i) sink.write(piece.data(), piece.size());
        sink.done();
        return true;
      });
    });
    server.Get("/slow", [](const httplib::Request&, httplib::Response& w) {
      // Longer than the one-second limit the timeout test sets.
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      w.set_content("late", "text/plain");
    });
    fake.start();
  }
  std::string url(const std::string& path, const std::string& host = "127.0.0.1") const { return fake.url(path, host); }
  // A page's address: public only, the fake reachable as an allowed host.
  Request page_address(const std::string& path) const {
    Request request;
    request.url = url(path);
    request.allowed_hosts = {fake.host_entry()};
    return request;
  }
  std::vector<std::string> seen() {
    std::lock_guard<std::mutex> lock(mutex);
    // A copy is returned, so callers read it without holding the lock.
    return paths;
  }

  std::mutex mutex;
  std::vector<std::string> paths;
  orvex::testing::LocalWebServer fake;  // stopped first: its handlers use the members above
};

// Returns the failure of a fetch expected to fail, with its message if asked for one.
Failure failure_of(const Request& request, std::string* message = nullptr) {
  try {
    fetch(request);
  } catch (const FetchError& error) {
    if (message) *message = error.what();
    return error.failure();
  }
  ADD_FAILURE() << request.url << " was fetched";
  // This value is reached only after the test has already been marked failed.
  return Failure::kStart;
}

TEST_F(ClientTest, ServicePostAnswersStatusReasonAndBody) {
  Request request{.method = "POST", .url = url("/echo"), .headers = {{"X-Token", "t1"}}, .body = "a=1"};
  request.reach = Reach::kConfiguredService;
  const Response response = fetch(request);
  EXPECT_EQ(response.status, 201);
  // "Created" comes from the status line, since standard_reason has no phrase for 201.
  EXPECT_EQ(response.reason, "Created");
  EXPECT_EQ(response.body, "t1|a=1");
}

TEST_F(ClientTest, RedirectsOnlyWhenAskedAndWithoutTheRequestHeaders) {
  Request request = page_address("/moved");
  request.headers = {{"X-Token", "t1"}};
  const Response plain = fetch(request);
  // max_redirects is 0, so the 302 comes back as it is and the target is never requested.
  EXPECT_EQ(plain.status, 302);
  EXPECT_EQ(seen(), std::vector<std::string>{"/moved"});

  request.max_redirects = 2;
  const Response followed = fetch(request);
  EXPECT_EQ(followed.status, 200);
  EXPECT_EQ(followed.body, "PNG|");

  request.url = url("/loop");
  // With a limit of 2, the third answer from /loop is still a redirect, which throws.
  EXPECT_EQ(failure_of(request), Failure::kTooManyRedirects);
  request.url = url("/to-ftp");
  // The ftp hop fails inside libcurl as an unsupported protocol, which is a transport failure, not
  // a refusal.
  EXPECT_EQ(failure_of(request), Failure::kTransport);
}

TEST_F(ClientTest, LoopbackInAnyFormIsRefusedBeforeConnecting) {
  // Numeric, shortened, octal, hexadecimal, named and IPv6 forms of loopback and the unspecified
  // address. The request has no allowed hosts, so every connection is checked.
  for (const char* host : {"127.0.0.1", "2130706433", "0x7f.1", "127.1", "0177.0.0.1", "0x7f000001", "localhost",
                           "[::1]", "[::ffff:127.0.0.1]", "[::ffff:7f00:1]", "0.0.0.0", "0"}) {
    Request request;
    request.url = url("/secret", host);
    std::string message;
    EXPECT_EQ(failure_of(request, &message), Failure::kRefusedAddress) << host << ": " << message;
    EXPECT_NE(message.find("is not a public address"), std::string::npos) << message;
  }
  // An empty path list proves each refusal happened before a connection.
  EXPECT_TRUE(seen().empty());
}

TEST_F(ClientTest, AllowedHostIsReachedButARedirectHopIsCheckedAgain) {
  EXPECT_EQ(fetch(page_address("/image.png")).body, "PNG|");
  Request request = page_address("/to-loopback");
  request.max_redirects = 3;
  std::string message;
  EXPECT_EQ(failure_of(request, &message), Failure::kRefusedAddress);
  EXPECT_NE(message.find("is not a public address"), std::string::npos) << message;
  // The first hop reached the server and the second was refused, so /secret is missing.
  EXPECT_EQ(seen(), (std::vector<std::string>{"/image.png", "/to-loopback"}));
}

TEST_F(ClientTest, AnswersOverTheSizeCapAreRefused) {
  // /big announces its length, while /big-chunked is caught only while it streams; both must
  // report kTooLarge.
  for (const char* path : {"/big", "/big-chunked"}) {
    Request request = page_address(path);
    request.max_body_bytes = 1000;
    std::string message;
    EXPECT_EQ(failure_of(request, &message), Failure::kTooLarge) << path;
    // 1000 is not a whole number of mebibytes, so size_text prints it in bytes.
    EXPECT_EQ(message, "the answer is larger than 1000 bytes");
    request.max_body_bytes = 2000;
    // A cap equal to the body size is accepted, since collect_body refuses only a larger total.
    EXPECT_EQ(fetch(request).body.size(), 2000u) << path;
  }
}

TEST_F(ClientTest, HeaderWithALineBreakIsNeverSent) {
  Request request = page_address("/image.png");
  request.headers = {{"X-Token", "a\r\nX-Other: b"}};
  EXPECT_EQ(failure_of(request), Failure::kBadRequest);
  // The error is thrown before any connection, so the server saw nothing.
  EXPECT_TRUE(seen().empty());
}

TEST_F(ClientTest, TimesOutAndLetsOtherHandlersRunMeanwhile) {
  EXPECT_TRUE(orvex::testing::lets_others_run_during([&] {
    Request request = page_address("/slow");
    request.timeout_seconds = 1;
    std::string message;
    // About one second is left for the hop and the server needs 1.5 s, so libcurl times out.
    EXPECT_EQ(failure_of(request, &message), Failure::kTimeout);
    EXPECT_EQ(message, "Timeout was reached");
  }));
}

TEST(Client, UnreachableServiceIsATransportFailureWithCurlsDetail) {
  Request request;
  // Nothing listens on port 1, and as a configured service the loopback address is not refused.
  request.url = "http://127.0.0.1:1/x";
  request.reach = Reach::kConfiguredService;
  try {
    fetch(request);
    FAIL() << "no error";
  } catch (const FetchError& error) {
    EXPECT_EQ(error.failure(), Failure::kTransport);
    EXPECT_STREQ(error.what(), "Couldn't connect to server");
    // The detail comes from libcurl's error buffer, which names the host and port.
    EXPECT_NE(error.detail().find("127.0.0.1 port 1"), std::string::npos) << error.detail();
  }
}

}  // namespace
}  // namespace orvex::net
