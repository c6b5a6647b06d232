#include "publish/ftp_client.h"

#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/text.h"
#include "publish/remote_names.h"

namespace orvex::publish {

namespace {

// One line of the control connection: a command we sent or a reply line we received.
struct ControlLine {
  bool sent = false;
  std::string text;
};

void add_lines(std::vector<ControlLine>& lines, bool sent, const char* data, size_t size) {
  for (const std::string& raw : core::split(std::string_view(data, size), '\n')) {
    std::string line = raw;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (!line.empty()) lines.push_back({sent, line});
  }
}

struct ControlLog {
  std::vector<ControlLine> lines;
  TransferGuard* guard = nullptr;
};

// curl tells its debug hook about every command and reply; that is the only place where
// the reply to one particular command (and not to curl's own CWD or TYPE) can be told apart.
// A reply is also a sign of life for the stall limit (a command we send is not: a dead
// server takes every command and answers none).
int record_control(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  auto* log = static_cast<ControlLog*>(user);
  if (type == CURLINFO_HEADER_OUT) add_lines(log->lines, true, data, size);
  if (type == CURLINFO_HEADER_IN) add_lines(log->lines, false, data, size);
  if (log->guard && (type == CURLINFO_HEADER_IN || type == CURLINFO_DATA_IN)) log->guard->moved();
  return 0;
}

size_t append_body(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

bool is_final_reply(const std::string& line) {
  return line.size() >= 4 && std::isdigit(static_cast<unsigned char>(line[0])) && line[3] == ' ';
}

// The final reply line to the last command that begins with `verb`, up to the next command:
// for a store that is the 226 that follows the 150.
std::string reply_to(const std::vector<ControlLine>& lines, const std::string& verb) {
  std::string reply;
  bool inside = false;
  for (const ControlLine& line : lines) {
    if (line.sent) {
      inside = core::starts_with(line.text, verb);
      if (inside) reply.clear();
    } else if (inside && is_final_reply(line.text)) {
      reply = line.text;
    }
  }
  return reply;
}

struct StringSource {
  const std::string* data;
  size_t offset = 0;
};

size_t read_string(char* buffer, size_t size, size_t count, void* user) {
  auto* source = static_cast<StringSource*>(user);
  const size_t n = std::min(size * count, source->data->size() - source->offset);
  std::memcpy(buffer, source->data->data() + source->offset, n);
  source->offset += n;
  return n;
}

// Acknowledge server replies at once: with delayed acknowledgements a reply that follows
// another small one waits about 40 ms for the kernel's timer, on every stored file.
int quick_ack(void*, curl_socket_t socket, curlsocktype) {
  const int on = 1;
  ::setsockopt(socket, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
  return CURL_SOCKOPT_OK;
}

size_t read_file(char* buffer, size_t size, size_t count, void* user) {
  return std::fread(buffer, 1, size * count, static_cast<FILE*>(user));
}

// The last final reply line received, whatever it answered (a refused login, for example).
std::string last_reply(const std::vector<ControlLine>& lines) {
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (!it->sent && is_final_reply(it->text)) return it->text;
  }
  return "";
}

// Every command goes through perform_quote or perform_store, which refuse such a line
// here, whatever the caller checked before: nothing else stands between a name and the wire.
FtpReply refused_line() { return FtpReply{false, std::string("not sent: ") + kUnsendableName}; }

}  // namespace

// Longest wait for the connection's sockets between two steps of a transfer. curl's own
// loop waits up to a second, and after EPSV it sometimes waits on none of the transfer's
// sockets, so a store stalled for that whole second now and then.
constexpr int kLongestWaitMs = 1;

struct FtpClient::Impl {
  CURL* curl = nullptr;
  CURLM* multi = nullptr;  // holds the control connection between transfers
  std::string base_url;  // ftp://host:port/
  ControlLog log;
  std::vector<ControlLine>& lines = log.lines;
  char error[CURL_ERROR_SIZE] = {0};

  // The URL of an absolute remote path: %2F keeps it absolute for a server whose login
  // folder is not the root.
  std::string url_for(const std::string& path) const {
    std::string url = base_url + "%2F";
    bool first = true;
    for (const std::string& part : core::split(path, '/')) {
      if (part.empty()) continue;
      if (!first) url += "/";
      char* escaped = curl_easy_escape(curl, part.c_str(), static_cast<int>(part.size()));
      url += escaped;
      curl_free(escaped);
      first = false;
    }
    return url;
  }

  FtpReply finish(CURLcode code, const std::string& verb) {
    FtpReply reply;
    reply.ok = code == CURLE_OK;
    reply.text = reply_to(lines, verb);
    if (!reply.ok && reply.text.empty()) reply.text = last_reply(lines);
    if (!reply.ok && reply.text.empty()) reply.text = error[0] ? error : curl_easy_strerror(code);
    return reply;
  }

  // Upload bytes that left since the last look: progress for the stall limit.
  void note_upload(curl_off_t& sent) {
    curl_off_t now = 0;
    if (log.guard && curl_easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &now) == CURLE_OK && now > sent) {
      sent = now;
      log.guard->moved();
    }
  }

  // curl_easy_perform with shorter waits; the connection stays in `multi` for the next one.
  // Throws PublishStopped once the guard ends the publish.
  CURLcode perform() {
    if (log.guard) log.guard->check();
    if (curl_multi_add_handle(multi, curl) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    int running = 1;
    curl_off_t sent = 0;
    std::string stop;
    while (running) {
      if (curl_multi_perform(multi, &running) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
      note_upload(sent);
      if (log.guard && !(stop = log.guard->stop_reason()).empty()) break;
      if (running) curl_multi_poll(multi, nullptr, 0, kLongestWaitMs, nullptr);
    }
    if (!stop.empty()) {
      curl_multi_remove_handle(multi, curl);
      throw PublishStopped(stop);
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == curl) result = message->data.result;
    }
    curl_multi_remove_handle(multi, curl);
    return result;
  }

  void reset_transfer() {
    lines.clear();
    error[0] = 0;
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(curl, CURLOPT_QUOTE, nullptr);
  }
};

FtpClient::FtpClient(const FtpEndpoint& endpoint, long timeout_seconds) {
  if (breaks_command_line(endpoint.username) || breaks_command_line(endpoint.password)) {
    throw FtpError("the user name or password holds a line break or NUL");
  }
  impl_ = new Impl;
  impl_->curl = curl_easy_init();
  impl_->multi = curl_multi_init();
  if (!impl_->curl || !impl_->multi) {
    if (impl_->multi) curl_multi_cleanup(impl_->multi);
    if (impl_->curl) curl_easy_cleanup(impl_->curl);
    delete impl_;
    throw FtpError("could not start the FTP client");
  }
  const std::string host = endpoint.host.find(':') != std::string::npos ? "[" + endpoint.host + "]" : endpoint.host;
  impl_->base_url = "ftp://" + host + ":" + std::to_string(endpoint.port) + "/";
  CURL* c = impl_->curl;
  curl_easy_setopt(c, CURLOPT_USERNAME, endpoint.username.c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, endpoint.password.c_str());
  curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, timeout_seconds);
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeout_seconds);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, timeout_seconds);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_SOCKOPTFUNCTION, quick_ack);
  curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, record_control);
  impl_->log.guard = endpoint.guard;
  curl_easy_setopt(c, CURLOPT_DEBUGDATA, &impl_->log);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, impl_->error);
  // Logging in is a transfer of nothing: curl sends USER, PASS and PWD, and keeps the
  // folder the PWD named.
  impl_->reset_transfer();
  curl_easy_setopt(c, CURLOPT_URL, impl_->base_url.c_str());
  curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  FtpReply login;
  try {
    login = impl_->finish(impl_->perform(), "PWD");
  } catch (const PublishStopped&) {
    curl_multi_cleanup(impl_->multi);
    curl_easy_cleanup(c);
    delete impl_;
    throw;
  }
  if (!login.ok) {
    curl_multi_cleanup(impl_->multi);
    curl_easy_cleanup(c);
    delete impl_;
    if (core::starts_with(login.text, "530")) throw FtpLoginRefused(login.text);
    throw FtpError(login.text);
  }
  const char* entry_path = nullptr;
  curl_easy_getinfo(c, CURLINFO_FTP_ENTRY_PATH, &entry_path);
  current_dir_ = entry_path && *entry_path ? entry_path : "/";
}

FtpClient::~FtpClient() {
  curl_multi_cleanup(impl_->multi);  // sends QUIT on the open connection
  curl_easy_cleanup(impl_->curl);
  delete impl_;
}

std::string FtpClient::path_in_current(const std::string& name) const { return join_remote(current_dir_, name); }

// The command goes with curl's "*" mark: a refusal (MKD of a folder that exists, MDTM of a
// new file) is then an answer like any other, where curl would otherwise drop the
// connection and log in again for the next command. The reply's code decides.
FtpReply FtpClient::perform_quote(const std::string& line) {
  if (breaks_command_line(line)) return refused_line();
  impl_->reset_transfer();
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> commands(curl_slist_append(nullptr, ("*" + line).c_str()),
                                                               curl_slist_free_all);
  curl_easy_setopt(impl_->curl, CURLOPT_URL, impl_->base_url.c_str());
  curl_easy_setopt(impl_->curl, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(impl_->curl, CURLOPT_QUOTE, commands.get());
  CURLcode code = CURLE_OK;
  try {
    code = impl_->perform();
  } catch (...) {
    curl_easy_setopt(impl_->curl, CURLOPT_QUOTE, nullptr);
    throw;
  }
  curl_easy_setopt(impl_->curl, CURLOPT_QUOTE, nullptr);
  FtpReply reply = impl_->finish(code, line);
  if (reply.ok) reply.ok = is_final_reply(reply.text) && reply.text[0] >= '1' && reply.text[0] <= '3';
  return reply;
}

FtpReply FtpClient::command(const std::string& line) { return perform_quote(line); }

FtpReply FtpClient::change_dir(const std::string& path) {
  FtpReply reply = perform_quote("CWD " + (path.empty() ? std::string("/") : path));
  if (reply.ok) current_dir_ = path.empty() ? "/" : path;
  return reply;
}

FtpReply FtpClient::make_dir(const std::string& path) { return perform_quote("MKD " + path); }

FtpReply FtpClient::perform_store(const std::string& remote_path, void* source, std::uintmax_t size, bool from_file) {
  if (breaks_command_line(remote_path)) return refused_line();
  impl_->reset_transfer();
  const std::string url = impl_->url_for(remote_path);
  CURL* c = impl_->curl;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, from_file ? read_file : read_string);
  curl_easy_setopt(c, CURLOPT_READDATA, source);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
  const CURLcode code = impl_->perform();
  curl_easy_setopt(c, CURLOPT_UPLOAD, 0L);
  return impl_->finish(code, "STOR ");
}

FtpReply FtpClient::store_file(const std::string& remote_path, const std::filesystem::path& local) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(local, ec);
  if (ec) return FtpReply{false, ec.message()};
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(local.c_str(), "rb"), std::fclose);
  if (!file) return FtpReply{false, std::string("cannot open ") + local.filename().string() + ": " + std::strerror(errno)};
  return perform_store(remote_path, file.get(), size, true);
}

FtpReply FtpClient::store_text(const std::string& remote_path, const std::string& data) {
  StringSource source{&data};
  return perform_store(remote_path, &source, data.size(), false);
}

FtpReply FtpClient::perform_listing(const std::string& path, const char* verb, std::string& body) {
  if (breaks_command_line(path)) return refused_line();
  impl_->reset_transfer();
  body.clear();
  std::string url = impl_->url_for(path);
  if (url.back() != '/') url += "/";
  CURL* c = impl_->curl;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, verb);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  CURLcode code = CURLE_OK;
  try {
    code = impl_->perform();
  } catch (...) {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, nullptr);
    throw;
  }
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, nullptr);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, nullptr);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
  return impl_->finish(code, verb);
}

// A server that does not know MLSD answers 500 or 502 (or 501 for its argument); it is
// asked by LIST from then on. FTP has no reply that tells a missing folder from one that
// may not be read, so every refusal is a failed listing.
RemoteListing FtpClient::list_folder(const std::string& path) {
  std::string body;
  if (!mlsd_refused_) {
    const FtpReply reply = perform_listing(path, "MLSD", body);
    if (reply.ok) return read_listing(body, true);
    mlsd_refused_ = core::starts_with(reply.text, "500") || core::starts_with(reply.text, "501") ||
                    core::starts_with(reply.text, "502");
    if (!mlsd_refused_) return RemoteListing::failed(reply.text);
  }
  const FtpReply reply = perform_listing(path, "LIST", body);
  return reply.ok ? read_listing(body, false) : RemoteListing::failed(reply.text);
}

std::string join_remote(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder == "/") return "/" + name;
  return (folder.back() == '/' ? folder : folder + "/") + name;
}

}  // namespace orvex::publish
