// The application shell as a user's browser meets it: start-up lines, session id, pages,
// mounts and their exclusions, error forms, the security guard and the shutdown endpoints.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include "core/json_io.h"
#include "support/server_fixture.h"

namespace orvex {
namespace {

using core::Json;
using testing::ServerProcess;
namespace fs = std::filesystem;

// Sends raw bytes on one connection and returns everything the server answered until it
// closed the connection or went quiet.
std::string raw_exchange(int port, const std::string& bytes) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return "";
  ::send(fd, bytes.data(), bytes.size(), 0);
  timeval wait{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  std::string answer;
  char buffer[4096];
  ssize_t count;
  while ((count = ::recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<std::size_t>(count));
  ::close(fd);
  return answer;
}

class ShellTest : public testing::ServerTest {
 protected:
  static void SetUpTestSuite() {
    start_server({{"DEV_MODE", "true"}});
    if (::testing::Test::HasFatalFailure()) return;
    const fs::path project = server->data() / "site";
    fs::create_directories(project / "keys" / "status");
    fs::create_directories(project / "keys" / "tokens");
    fs::create_directories(project / "change_tracking");
    std::ofstream(project / "keys" / "id_site") << "PRIVATE";
    std::ofstream(project / "keys" / "status" / "id_site_pub.txt") << "ssh-ed25519 AAAA";
    std::ofstream(project / "keys" / "status" / "notes.txt") << "status note";
    std::ofstream(project / "keys" / "tokens" / "t.json") << "{}";
    std::ofstream(project / "orvex_blotter.json") << "{}";
    std::ofstream(project / "site.json") << "{}";
    std::ofstream(project / "change_tracking" / "REPORT_a_to_b.html") << "<p>report</p>";
    fs::create_directories(server->data() / "security");
    std::ofstream(server->data() / "security" / "k.txt") << "key";
    fs::create_directories(server->data() / "other" / "status");
    std::ofstream(server->data() / "other" / "status" / "s.txt") << "status";
  }
};

TEST_F(ShellTest, StartUpPrintsItsLinesInOrder) {
  const std::string out = server->output();
  const std::string rule(60, '=');
  const std::vector<std::string> lines = {
      "\n" + rule + "\n  ORVEX\n" + rule + "\n\n",
      "🔄 Clearing port " + std::to_string(server->port()) + "...\n✅ Port ready\n\n",
      "✅ Modules loaded\n✅ Tutorial builder ready\n✅ Waypoint Universe ready\n",
      " CODE ROOT:  ",
      " DATA ROOT:  " + server->data_root().string() + "\n",
      " TRACKING:   " + (server->data_root() / "change_tracking").string() + "\n",
      " Waypoint Universe initialized at " + (server->data() / "waypoint-universe").string() + "\n",
      " Server session: ",
      " Tutorial builder routes integrated in main app\n",
      "Loading projects...\n",
      "Projects loaded\n",
      "\nStarting ORVEX on http://localhost:" + std::to_string(server->port()) + "\n\n",
      "Starting server...\nServer is ready!\nOpening browser...\n",
      "\nORVEX is ready!\n   Press Ctrl+C to stop\n\n",
  };
  std::size_t at = 0;
  for (const std::string& line : lines) {
    std::size_t found = out.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n---\n" << out;
    at = found + line.size();
  }
  EXPECT_TRUE(fs::is_directory(server->data() / "waypoint-universe"));
  EXPECT_TRUE(fs::is_directory(server->data_root() / "change_tracking"));
}

TEST_F(ShellTest, SessionIdIsStableWithinTheProcessAndPrinted) {
  auto client = server->client();
  auto first = client->Get("/api/server-session");
  auto second = client->Get("/api/server-session");
  ASSERT_TRUE(first && second);
  const std::string id = Json::parse(first->body)["session_id"];
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '4');
  EXPECT_EQ(first->body, second->body);
  EXPECT_NE(server->output().find(" Server session: " + id.substr(0, 8) + "...\n"), std::string::npos);
}

TEST_F(ShellTest, PageRoutesAnswerWithTheirTemplates) {
  auto client = server->client();
  for (const std::string path : {"/", "/projects", "/galleries", "/image-picker", "/dashboard", "/_storage/manage",
                                 "/validation", "/performance", "/time-machine", "/imgbb-gallery", "/switcher",
                                 "/waypoint-galaxy", "/waypoint-universe", "/project/unknown"}) {
    auto answer = client->Get(path);
    ASSERT_TRUE(answer) << path;
    EXPECT_EQ(answer->status, 200) << path;
    EXPECT_NE(answer->get_header_value("Content-Type").find("text/html"), std::string::npos) << path;
    EXPECT_TRUE(answer->get_header_value("Cache-Control").empty()) << "no-cache goes by the path's suffix: " << path;
  }
  EXPECT_NE(client->Get("/project/unknown")->body.find("unknown"), std::string::npos);
  EXPECT_EQ(client->Get("/waypoint-galaxy")->body, client->Get("/waypoint-universe")->body);
}

TEST_F(ShellTest, UnknownAddressesGiveBrowsersAPageAndClientsJson) {
  auto client = server->client();
  const httplib::Headers browser = {{"Accept", "text/html,application/xhtml+xml,*/*;q=0.8"}};
  auto page = client->Get("/dashbord%3Cx%3E", browser);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 404);
  EXPECT_NE(page->get_header_value("Content-Type").find("text/html"), std::string::npos);
  EXPECT_NE(page->body.find("Page not found"), std::string::npos);
  EXPECT_NE(page->body.find("<code>/dashbord&lt;x&gt;</code>"), std::string::npos) << "the address is escaped";
  for (const auto& [path, headers] : std::vector<std::pair<std::string, httplib::Headers>>{
           {"/dashbord", {}}, {"/api/nowhere", browser}, {"/static/none.css", browser}}) {
    auto answer = client->Get(path, headers);
    ASSERT_TRUE(answer) << path;
    EXPECT_EQ(answer->status, 404) << path;
    EXPECT_EQ(answer->body, R"({"detail":"Not Found"})") << path;
  }
}

TEST_F(ShellTest, FilesMountHidesSecrets) {
  auto client = server->client();
  struct Case {
    std::string path;
    int status;
  };
  for (const Case& c : std::vector<Case>{
           {"/files/site/keys/status/id_site_pub.txt", 200},
           {"/files/site/keys/status/notes.txt", 200},
           {"/files/site/change_tracking/REPORT_a_to_b.html", 200},
           {"/files/other/status/s.txt", 200},
           {"/files/site/change_tracking/", 404},
           {"/files/site/keys/id_site", 404},
           {"/files/site/keys/tokens/t.json", 404},
           {"/files/security/k.txt", 404},
           {"/files/site/orvex_blotter.json", 404},
           {"/files/site/site.json", 404},
           {"/files/site/keys/status/../id_site", 404},
           {"/files/site/%2e%2e/site/keys/id_site", 404},
           {"/files/../../etc/passwd", 404},
           {"/files/site/nothing.txt", 404},
       }) {
    auto answer = client->Get(c.path);
    ASSERT_TRUE(answer) << c.path;
    EXPECT_EQ(answer->status, c.status) << c.path;
  }
  EXPECT_EQ(client->Get("/files/site/keys/status/id_site_pub.txt")->body, "ssh-ed25519 AAAA");
  EXPECT_EQ(client->Get("/files/site/keys/id_site")->body, R"({"detail":"Not Found"})");
}

TEST_F(ShellTest, StaticMountAndNoCacheInDevMode) {
  auto client = server->client();
  auto css = client->Get("/static/css/orvex.css");
  ASSERT_TRUE(css);
  EXPECT_EQ(css->status, 200);
  EXPECT_EQ(css->get_header_value("Cache-Control"), "no-cache, no-store, must-revalidate, max-age=0");
  EXPECT_EQ(css->get_header_value("Pragma"), "no-cache");
  EXPECT_EQ(css->get_header_value("Expires"), "0");
  auto svg = client->Get("/static/img/trash.svg");
  ASSERT_TRUE(svg);
  EXPECT_EQ(svg->status, 200);
  EXPECT_EQ(svg->get_header_value("Content-Type"), "image/svg+xml");
  EXPECT_TRUE(svg->get_header_value("Cache-Control").empty());
  auto again = client->Get("/static/img/trash.svg", {{"If-None-Match", svg->get_header_value("ETag")}});
  EXPECT_EQ(again->status, 304);
  EXPECT_EQ(client->Head("/static/img/trash.svg")->status, 200);
  EXPECT_EQ(client->Get("/static/css/")->status, 404);
  EXPECT_EQ(client->Post("/static/css/orvex.css", "", "text/plain")->status, 405);
}

TEST_F(ShellTest, ErrorFormsAndBadInput) {
  auto client = server->client();
  auto unknown = client->Get("/no/such/path");
  EXPECT_EQ(unknown->status, 404);
  EXPECT_EQ(unknown->body, R"({"detail":"Not Found"})");
  auto wrong_method = client->Delete("/dashboard");
  EXPECT_EQ(wrong_method->status, 405);
  EXPECT_EQ(wrong_method->body, R"({"detail":"Method Not Allowed"})");
  const std::string big(10 * 1024 * 1024, 'x');
  auto huge = client->Post("/no/such/path", big, "application/json");
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->status, 404);
  auto odd_method = client->Patch("/dashboard", "", "text/plain");
  ASSERT_TRUE(odd_method);
  EXPECT_EQ(odd_method->status, 405);
  EXPECT_EQ(client->Get("/api/server-session")->status, 200) << "the server survives bad input";
}

TEST_F(ShellTest, PostWithoutContentLengthReachesTheRoutes) {
  const std::string host = "Host: localhost:" + std::to_string(server->port()) + "\r\n";
  // A POST without Content-Length has an empty body; it reaches the routes.
  const std::string post = raw_exchange(server->port(), "POST /no/such HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n");
  EXPECT_NE(post.find("HTTP/1.1 404"), std::string::npos) << post;
  EXPECT_NE(post.find(R"({"detail":"Not Found"})"), std::string::npos) << post;
}

TEST_F(ShellTest, ForeignHostAndCrossSiteRequestsAreRefused) {
  auto client = server->client();
  const std::string port = std::to_string(server->port());
  for (const auto& [host, status] : std::vector<std::pair<std::string, int>>{
           {"localhost:" + port, 200}, {"127.0.0.1:" + port, 200}, {"[::1]:" + port, 200}, {"localhost", 200},
           {"evil.example:" + port, 403}, {"localhost.evil.example", 403}, {"192.168.1.5:" + port, 403}}) {
    auto answer = client->Get("/api/server-session", {{"Host", host}});
    ASSERT_TRUE(answer) << host;
    EXPECT_EQ(answer->status, status) << host;
  }
  auto forged = client->Post("/api/system/shutdown", {{"Origin", "http://evil.example"}}, "", "text/plain");
  EXPECT_EQ(forged->status, 403);
  EXPECT_EQ(client->Get("/api/server-session")->status, 200) << "still running";
}

TEST(ShellLifecycle, QuitEndsTheProcessWithCodeZero) {
  ServerProcess server;
  ASSERT_TRUE(server.start()) << server.output();
  auto client = server.client();
  client->Post("/api/shutdown", "", "text/plain");
  EXPECT_EQ(server.wait_exit(5000), 0);
  EXPECT_NE(server.output().find("\n🛑 Shutdown requested by user\nGoodbye!\n"), std::string::npos);
}

TEST(ShellLifecycle, SystemShutdownTerminatesTheProcess) {
  ServerProcess server;
  ASSERT_TRUE(server.start()) << server.output();
  server.client()->Post("/api/system/shutdown", "", "text/plain");
  EXPECT_EQ(server.wait_exit(5000), 128 + SIGTERM);
  EXPECT_NE(server.output().find("\n Shutdown requested via API\n   Cleaning up and stopping server...\n"),
            std::string::npos);
}

TEST(ShellLifecycle, CtrlCPrintsShuttingDown) {
  ServerProcess server;
  ASSERT_TRUE(server.start()) << server.output();
  ASSERT_TRUE(server.interrupt());
  EXPECT_EQ(server.wait_exit(5000), 0);
  EXPECT_NE(server.output().find("\nShutting down...\n"), std::string::npos);
}

TEST(ShellLifecycle, InvalidPortStopsBeforeAnythingIsCreated) {
  ServerProcess server;
  server.set_env("PORT", "98x47");
  EXPECT_FALSE(server.start());
  EXPECT_EQ(server.wait_exit(5000), 1);
  EXPECT_FALSE(fs::exists(server.data_root()));
}

TEST(ShellLifecycle, SelfContainedDataRootIsTheCodeRoot) {
  testing::TempDir code_root;
  fs::create_directories(code_root.path() / "templates");
  ServerProcess server;
  server.set_env("ORVEX_CODE_ROOT", code_root.path().string());
  server.set_env("ORVEX_SELF_CONTAINED", "YES");
  ASSERT_TRUE(server.start()) << server.output();
  EXPECT_TRUE(fs::is_directory(code_root.path() / "data"));
  EXPECT_NE(server.output().find(" DATA ROOT:  " + code_root.path().string() + "\n"), std::string::npos);
  // /dashboard never answers with success here, so the wait runs out and start-up goes on.
  EXPECT_NE(server.output().find("\nServer starting slowly...\nOpening browser...\n"),
            std::string::npos);
  // Without page templates the JSON API still works and pages fail as missing templates do.
  auto client = server.client();
  EXPECT_EQ(client->Get("/api/server-session")->status, 200);
  EXPECT_EQ(client->Get("/projects")->status, 500);
  EXPECT_EQ(client->Get("/dashboard")->status, 500);
}

}  // namespace
}  // namespace orvex
