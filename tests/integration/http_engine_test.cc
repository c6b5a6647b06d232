// The engine spoken to over raw sockets: pipelining, bodies on GET, header values as
// sent, limits, slow clients, streams, and the file rules that depend on exact bytes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "support/server_fixture.h"

namespace orvex {
namespace {

using testing::ServerProcess;
namespace fs = std::filesystem;

// Creates the parent folders, then overwrites the file with `text`.
void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// `head` holds the status line and headers up to and including the blank line; `body` holds the
// decoded body.
struct Answer {
  int status = 0;
  std::string head;
  std::string body;
};

// One client connection; every read gives up after `timeout_ms` so a test cannot hang.
class Connection {
 public:
  // The timeout applies to every `recv`: for example, 5000 gives {5 s, 0 µs} and 1500 gives {1 s,
  // 500000 µs}. `connected_` records whether the loopback connect succeeded.
  explicit Connection(int port, int timeout_ms = 5000) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    timeval limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Connection() { ::close(fd_); }
  bool connected() const { return connected_; }

  bool send(const std::string& bytes) {
    // True only when every byte went out in one call. `MSG_NOSIGNAL` turns a closed peer into an
    // error return instead of SIGPIPE.
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }

  // Reads one answer (Content-Length or chunked body; none for HEAD).
  std::optional<Answer> read(bool head_only = false) {
    // Bytes past the current answer stay in `buffer_`, which is what lets pipelined answers be
    // read one after another.
    std::size_t end;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
      if (!fill()) return std::nullopt;
    }
    Answer answer;
    answer.head = buffer_.substr(0, end + 4);
    buffer_.erase(0, end + 4);
    // "HTTP/1.1 " is 9 characters, so the status code starts at offset 9.
    answer.status = std::atoi(answer.head.c_str() + 9);
    // HEAD answers and 304 answers carry no body even when they announce a length, so reading one
    // would wait for bytes that never come.
    if (head_only || answer.status == 304) return answer;
    const std::string lower = lowered(answer.head);
    // Each chunk is a hex size line, then the data, then a CRLF. The loop waits until a whole
    // chunk is buffered, and a zero-size chunk ends the body.
    if (lower.find("transfer-encoding: chunked") != std::string::npos) {
      for (;;) {
        auto line = buffer_.find("\r\n");
        if (line == std::string::npos) {
          if (!fill()) return std::nullopt;
          continue;
        }
        // For example, a size line of "1a" gives 26 bytes.
        const std::size_t size = std::stoul(buffer_.substr(0, line), nullptr, 16);
        if (buffer_.size() < line + 2 + size + 2) {
          if (!fill()) return std::nullopt;
          continue;
        }
        answer.body += buffer_.substr(line + 2, size);
        buffer_.erase(0, line + 2 + size + 2);
        if (size == 0) return answer;
      }
    }
    const auto at = lower.find("content-length: ");
    // 16 is the length of "content-length: ". Without that header, the body is taken as empty.
    const std::size_t length = at == std::string::npos ? 0 : std::stoul(lower.substr(at + 16));
    while (buffer_.size() < length) {
      if (!fill()) return std::nullopt;
    }
    answer.body = buffer_.substr(0, length);
    buffer_.erase(0, length);
    return answer;
  }

  // Reads until `text` has arrived (for streams that do not end).
  bool read_until(const std::string& text) {
    while (buffer_.find(text) == std::string::npos) {
      if (!fill()) return false;
    }
    return true;
  }

  // Leaves at once, with a reset rather than an orderly close.
  void abort() {
    linger now{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    ::close(fd_);
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  }

  // True when the server closed the connection.
  bool closed() {
    char byte;
    return ::recv(fd_, &byte, 1, 0) == 0;
  }

 private:
  // Headers are lowercased so the lookups match any case the server uses.
  static std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }
  // Gives false on timeout, error or close; the readers then give up on the answer.
  bool fill() {
    char chunk[65536];
    const ssize_t count = ::recv(fd_, chunk, sizeof chunk, 0);
    if (count <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(count));
    return true;
  }

  int fd_;
  bool connected_ = false;
  std::string buffer_;
};

// `extra` holds further header lines, each ending in CRLF, placed before the blank line.
std::string get(const std::string& path, const std::string& host, const std::string& extra = "") {
  return "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\n" + extra + "\r\n";
}

// The shared project `p` has an edit token "secret" in its blotter and in `p.json`, a private key
// under `keys/` and a public copy under `keys/status/`. Its source holds an index page and a link
// `k` that resolves to `p/keys`.
class HttpEngineTest : public testing::ServerTest {
 protected:
  static void SetUpTestSuite() {
    start_server();
    if (::testing::Test::HasFatalFailure()) return;
    const fs::path data = server->data();
    write(data / "p" / "orvex_blotter.json", R"({"dev_project":"p","project_type":"html","edit_token":"secret"})");
    write(data / "p" / "p.json", R"({"token":"secret"})");
    write(data / "p" / "keys" / "id_p", "PRIVATE KEY");
    write(data / "p" / "keys" / "status" / "id_p_pub.txt", "ssh-ed25519 AAAA");
    write(data / "p" / "source" / "index.html", "<html><body><h1>Site</h1></body></html>");
    fs::create_directory_symlink("../keys", data / "p" / "source" / "k");
  }
  // The `p.` subdomain addresses project p's preview, while the bare host addresses the workbench
  // itself.
  std::string host() const { return "localhost:" + std::to_string(server->port()); }
  std::string preview_host() const { return "p.localhost:" + std::to_string(server->port()); }
};

TEST_F(HttpEngineTest, PipelinedRequestsAreAnsweredInOrder) {
  Connection connection(server->port());
  ASSERT_TRUE(connection.connected());
  // Four requests go out in one send, and the answers must come back in the same order on the one
  // connection.
  ASSERT_TRUE(connection.send(get("/api/projects", host()) + get("/nowhere", host()) +
                              get("/files/p/keys/status/id_p_pub.txt", host()) +
                              "HEAD /files/p/keys/status/id_p_pub.txt HTTP/1.1\r\nHost: " + host() + "\r\n\r\n"));
  // Only a prefix of each body is compared: "{" stands for the project list's JSON.
  const std::vector<std::pair<int, std::string>> expected = {
      {200, "{"}, {404, R"({"detail":"Not Found"})"}, {200, "ssh-ed25519 AAAA"}};
  for (const auto& [status, body] : expected) {
    auto answer = connection.read();
    ASSERT_TRUE(answer) << "answer to the request with " << body;
    EXPECT_EQ(answer->status, status);
    EXPECT_EQ(answer->body.substr(0, body.size()), body);
  }
  auto head = connection.read(true);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  // 16 is the length of "ssh-ed25519 AAAA", announced for HEAD without a body.
  EXPECT_NE(head->head.find("Content-Length: 16"), std::string::npos) << head->head;
}

TEST_F(HttpEngineTest, BodyOfAGetIsReadAndNotTakenForTheNextRequest) {
  // A 1000 timeout keeps the final read short, since that read is expected to wait out the
  // timeout.
  Connection connection(server->port(), 1000);
  const std::string smuggled = get("/nowhere-smuggled", host());
  // The GET announces a body whose bytes are a complete request. That body must be consumed, so
  // only the projects request and "/nowhere" get answers.
  ASSERT_TRUE(connection.send("GET /api/projects HTTP/1.1\r\nHost: " + host() + "\r\nContent-Length: " +
                              std::to_string(smuggled.size()) + "\r\n\r\n" + smuggled + get("/nowhere", host())));
  auto first = connection.read();
  auto second = connection.read();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(second->status, 404);
  // A third answer would mean the body was taken as a request.
  EXPECT_FALSE(connection.read()) << "only two requests were sent";
}

TEST_F(HttpEngineTest, RefusalsOfMalformedOrOversizedRequests) {
  struct Case {
    std::string name, request;
    int status;
  };
  const std::string port = std::to_string(server->port());
  // A host with an encoded NUL or a foreign host gives 403, and a 20000-byte header gives 431. A
  // declared body of 900000000 bytes gives 413 without any of it being sent, and a line that is
  // not HTTP gives 400.
  for (const Case& c : std::vector<Case>{
           {"encoded NUL in Host", get("/api/projects", "localhost%00.evil.com"), 403},
           {"encoded NUL with port", get("/api/projects", "localhost%00.evil.com:" + port), 403},
           {"foreign host", get("/api/projects", "evil.com"), 403},
           {"header over the limit", get("/api/projects", host(), "X-Big: " + std::string(20000, 'a') + "\r\n"), 431},
           {"body over the limit", "POST /api/projects HTTP/1.1\r\nHost: " + host() +
                                       "\r\nContent-Length: 900000000\r\n\r\n", 413},
           {"not HTTP", "HELLO THERE\r\n\r\n", 400},
       }) {
    SCOPED_TRACE(c.name);
    Connection connection(server->port());
    ASSERT_TRUE(connection.send(c.request));
    auto answer = connection.read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
    EXPECT_EQ(answer->body.front(), '{') << "errors answer JSON: " << answer->body;
  }
}

// 80 connections each stop partway through the Host header, and a request arriving after them must
// still be answered within 3000.
TEST_F(HttpEngineTest, SlowClientsHoldNobodyUp) {
  // More half-sent requests than a thread-per-connection server has threads.
  std::vector<std::unique_ptr<Connection>> slow;
  for (int i = 0; i < 80; ++i) {
    slow.push_back(std::make_unique<Connection>(server->port()));
    ASSERT_TRUE(slow.back()->send("GET /api/projects HTTP/1.1\r\nHo"));
  }
  Connection quick(server->port(), 3000);
  ASSERT_TRUE(quick.send(get("/api/projects", host())));
  auto answer = quick.read();
  ASSERT_TRUE(answer) << "a request behind slow clients got no answer";
  EXPECT_EQ(answer->status, 200);
  // A slow client that finishes its request is still answered.
  ASSERT_TRUE(slow.front()->send("st: " + host() + "\r\n\r\n"));
  auto late = slow.front()->read();
  ASSERT_TRUE(late);
  EXPECT_EQ(late->status, 200);
}

TEST_F(HttpEngineTest, ClientsLeavingInTheMiddleOfADownloadHarmNobody) {
  // 32 << 20 is 33554432 bytes, large enough that the download is still running when each client
  // resets.
  write(server->data() / "p" / "big.bin", std::string(32 << 20, 'x'));
  for (int i = 0; i < 4; ++i) {
    Connection leaving(server->port());
    ASSERT_TRUE(leaving.send(get("/files/p/big.bin", host())));
    // Some of the body has arrived, so the reset lands in the middle of the transfer.
    ASSERT_TRUE(leaving.read_until("xxxx"));
    leaving.abort();
  }
  Connection next(server->port());
  ASSERT_TRUE(next.send(get("/api/projects", host())));
  auto answer = next.read();
  ASSERT_TRUE(answer) << "the server is gone";
  EXPECT_EQ(answer->status, 200);
}

// The blotter and `p.json` stay hidden even with a `%00` suffix, and the private key stays hidden
// directly or through the link. The public copies are served by either path. No answer's body may
// hold "PRIVATE" or "secret".
TEST_F(HttpEngineTest, FilesMountKeepsSecretsWhateverThePathLooksLike) {
  struct Case {
    std::string path;
    int status;
  };
  for (const Case& c : std::vector<Case>{
           {"/files/p/orvex_blotter.json", 404},
           {"/files/p/orvex_blotter.json%00", 404},
           {"/files/p/orvex_blotter.json%00.txt", 404},
           {"/files/p/p.json%00", 404},
           {"/files/p/keys/id_p", 404},
           {"/files/p/source/k/id_p", 404},           // a link inside the project into keys/
           {"/files/p/source/k/status/id_p_pub.txt", 200},  // leads to the public copies
           {"/files/p/keys/status/id_p_pub.txt", 200},
           {"/files/p/source/index.html", 200},
       }) {
    SCOPED_TRACE(c.path);
    Connection connection(server->port());
    ASSERT_TRUE(connection.send(get(c.path, host())));
    auto answer = connection.read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
    EXPECT_EQ(answer->body.find("PRIVATE"), std::string::npos);
    EXPECT_EQ(answer->body.find("secret"), std::string::npos);
  }
}

TEST_F(HttpEngineTest, LiveReloadStreamsAReloadAfterAnEditAndTagsPagesOnlyWhenOn) {
  // Fetches the preview's front page on a new connection and returns its body, or "no answer".
  auto page = [&] {
    Connection connection(server->port());
    EXPECT_TRUE(connection.send(get("/", preview_host())));
    auto answer = connection.read();
    return answer ? answer->body : std::string("no answer");
  };
  const std::string original = "<html><body><h1>Site</h1></body></html>";
  EXPECT_EQ(page(), original) << "switched off, the page is served as stored";
  // While live reload is off, the event stream is refused with 409.
  Connection refused(server->port());
  ASSERT_TRUE(refused.send(get("/api/project/p/live-reload/events", preview_host())));
  auto refusal = refused.read();
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->status, 409);

  auto client = server->client();
  auto switched = client->Post("/api/project/p/live-reload", R"({"enabled":true})", "application/json");
  ASSERT_TRUE(switched);
  // The answer body is compared as exact text, key order included.
  EXPECT_EQ(switched->body, R"({"dev_project":"p","enabled":true,"success":true})");
  // Once live reload is on, the script tag is inserted just before `</body>`.
  EXPECT_EQ(page(), "<html><body><h1>Site</h1><script src=\"/static/components/live-reload.js\" "
                    "data-dev-project=\"p\"></script></body></html>");

  Connection events(server->port());
  ASSERT_TRUE(events.send(get("/api/project/p/live-reload/events", preview_host())));
  // The stream must be ready before the edit, so the reload event is caused by the edit itself.
  ASSERT_TRUE(events.read_until("event: ready\ndata: p\n\n"));
  // Writing a new file into the source folder is enough to send a reload event.
  write(server->data() / "p" / "source" / "style.css", "h1{}");
  EXPECT_TRUE(events.read_until("event: reload\ndata: p\n\n"));

  // A form-encoded body also switches live reload off, and the page is served as stored again.
  client->Post("/api/project/p/live-reload", "enabled=false", "application/x-www-form-urlencoded");
  EXPECT_EQ(page(), original);
}

// HOME reached through a link: the secret rule compares resolved paths on both sides.
class PreviewThroughLinkedHomeTest : public ::testing::Test {
 protected:
  // This suite runs its own server, with HOME pointing at a link to the server's home. The project
  // `bare` has no source folder, so it is served from its own folder.
  static void SetUpTestSuite() {
    server = new ServerProcess();
    link_dir = new testing::TempDir();
    // The link and HOME are set before start, so the server runs with the linked path from the
    // beginning.
    fs::create_directory_symlink(server->home(), link_dir->path() / "home");
    server->set_env("HOME", (link_dir->path() / "home").string());
    ASSERT_TRUE(server->start()) << server->output();
    // The files are written after start, so the server must find them when each request arrives.
    write(server->data() / "bare" / "orvex_blotter.json", R"({"edit_token":"secret"})");
    write(server->data() / "bare" / "keys" / "id_bare", "PRIVATE KEY");
    write(server->data() / "bare" / "index.html", "bare page");
  }
  // The server is deleted before the folder that holds the link to its home.
  static void TearDownTestSuite() {
    delete server;
    delete link_dir;
  }
  static ServerProcess* server;
  static testing::TempDir* link_dir;
};
ServerProcess* PreviewThroughLinkedHomeTest::server = nullptr;
testing::TempDir* PreviewThroughLinkedHomeTest::link_dir = nullptr;

TEST_F(PreviewThroughLinkedHomeTest, SecretsOfAProjectServedFromItsOwnFolderStayHidden) {
  // The `bare.` subdomain selects the project's preview. The page is served, but the blotter and
  // the key must give 404.
  const std::string host = "bare.localhost:" + std::to_string(server->port());
  for (const auto& [path, status] : std::vector<std::pair<std::string, int>>{
           {"/", 200}, {"/orvex_blotter.json", 404}, {"/keys/id_bare", 404}}) {
    SCOPED_TRACE(path);
    Connection connection(server->port());
    ASSERT_TRUE(connection.send(get(path, host)));
    auto answer = connection.read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, status);
    EXPECT_EQ(answer->body.find("secret"), std::string::npos);
    EXPECT_EQ(answer->body.find("PRIVATE"), std::string::npos);
  }
}

}  // namespace
}  // namespace orvex
