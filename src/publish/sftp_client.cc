/*
 * Runs a libssh session and its SFTP channel for publishing. It connects, checks or records the
 * host key and logs in with a key file, then stats, makes, removes, lists and writes remote paths.
 * The handles live in Impl, whose close() tears them down both after a failed construction and in
 * the destructor. With a TransferGuard, each remote call checks the guard first and reports back
 * through after_call, and a stop hook shuts the socket so that a blocked call returns. Paths with
 * characters that break a command line are refused before any request is made.
 */
#include "publish/sftp_client.h"

#include <fcntl.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>
#include <sys/socket.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "publish/remote_names.h"
#include "publish/upload_plan.h"

namespace orvex::publish {

// Holds both libssh handles. sftp_error adds the SFTP status code to the SSH error text, since a
// failed SFTP call reports its reason through both.
struct SftpClient::Impl {
  ssh_session session = nullptr;
  sftp_session sftp = nullptr;

  std::string ssh_error() const { return ssh_get_error(session); }
  std::string sftp_error(const std::string& what) const {
    return what + ": " + ssh_get_error(session) + " (SFTP error " + std::to_string(sftp_get_error(sftp)) + ")";
  }
  // The channel is freed before the session it runs on. Both pointers are reset afterwards, so a
  // second close does nothing.
  void close() {
    if (sftp) sftp_free(sftp);
    if (session) {
      if (ssh_is_connected(session)) ssh_disconnect(session);
      ssh_free(session);
    }
    sftp = nullptr;
    session = nullptr;
  }
};

namespace {

void set_options(ssh_session session, const SftpEndpoint& endpoint, long timeout_seconds) {
  const std::string known_hosts = endpoint.known_hosts.string();
  // libssh reads the port as an unsigned int and the timeout as a long, so these are passed as
  // addresses of variables of those types.
  const unsigned int port = static_cast<unsigned int>(endpoint.port);
  const int no = 0;
  ssh_options_set(session, SSH_OPTIONS_HOST, endpoint.host.c_str());
  ssh_options_set(session, SSH_OPTIONS_PORT, &port);
  ssh_options_set(session, SSH_OPTIONS_USER, endpoint.username.c_str());
  ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &timeout_seconds);
  // Every SFTP request waits for its answer: with Nagle's algorithm a small request sits
  // in the kernel until the last one is acknowledged, and the server delays that.
  const int yes = 1;
  ssh_options_set(session, SSH_OPTIONS_NODELAY, &yes);
  // Only the product's own known hosts count: the user's files and configuration would
  // make the answer depend on whatever else is on the machine.
  ssh_options_set(session, SSH_OPTIONS_PROCESS_CONFIG, &no);
  ssh_options_set(session, SSH_OPTIONS_KNOWNHOSTS, known_hosts.c_str());
  // The same file is used as both the user and the global known-hosts file, so no system-wide file
  // is consulted.
  ssh_options_set(session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, known_hosts.c_str());
}

// The key is loaded without a passphrase. It is freed before the result is checked, so it is
// released whether the login worked or not.
void log_in_with_key(ssh_session session, const std::filesystem::path& private_key) {
  ssh_key key = nullptr;
  if (ssh_pki_import_privkey_file(private_key.c_str(), nullptr, nullptr, nullptr, &key) != SSH_OK) {
    throw SftpError("could not load the private key " + private_key.filename().string());
  }
  const int result = ssh_userauth_publickey(session, nullptr, key);
  ssh_key_free(key);
  if (result != SSH_AUTH_SUCCESS) throw SftpError(std::string("Authentication failed: ") + ssh_get_error(session));
}

}  // namespace

// The host key is verified or recorded before the key login, and the SFTP channel opens only after
// authentication.
SftpClient::SftpClient(const SftpEndpoint& endpoint, long timeout_seconds)
    : impl_(new Impl), guard_(endpoint.guard) {
  try {
    impl_->session = ssh_new();
    if (!impl_->session) throw SftpError("could not start the SSH client");
    set_options(impl_->session, endpoint, timeout_seconds);
    if (ssh_connect(impl_->session) != SSH_OK) throw SftpError(impl_->ssh_error());
    check_host_key(endpoint);
    log_in_with_key(impl_->session, endpoint.private_key);
    impl_->sftp = sftp_new(impl_->session);
    if (!impl_->sftp) throw SftpError(impl_->ssh_error());
    if (sftp_init(impl_->sftp) != SSH_OK) throw SftpError(impl_->sftp_error("could not open the SFTP channel"));
    // A server that supports the limits extension gets 131072-byte writes; any other server keeps
    // 32768.
    if (sftp_extension_supported(impl_->sftp, "limits@openssh.com", "1")) write_size_ = kLargeWriteSize;
    if (guard_) {
      // libssh's blocking calls wait on the socket; shutting it down ends the wait, and
      // the guard (not the SFTP error that follows) then tells why.
      const int fd = ssh_get_fd(impl_->session);
      stop_hook_ = guard_->on_stop([fd] { ::shutdown(fd, SHUT_RDWR); });
      // A completed setup counts as the first sign of life.
      guard_->moved();
    }
  } catch (...) {
    impl_->close();
    delete impl_;
    throw;
  }
}

SftpClient::~SftpClient() {
  // The hook is dropped first, so the guard cannot shut down a socket that close() is about to
  // free.
  if (guard_ && stop_hook_ >= 0) guard_->forget(stop_hook_);
  impl_->close();
  delete impl_;
}

void SftpClient::check_host_key(const SftpEndpoint& endpoint) {
  // The folder must exist before a new host key can be written into a file inside it.
  std::filesystem::create_directories(endpoint.known_hosts.parent_path());
  switch (ssh_session_is_known_server(impl_->session)) {
    case SSH_KNOWN_HOSTS_OK:
      return;
    case SSH_KNOWN_HOSTS_CHANGED:
    case SSH_KNOWN_HOSTS_OTHER:
      throw SftpError("the host key of " + endpoint.host + " has changed since the first connection; refusing to " +
                      "connect (if the server was reinstalled, remove its line from " +
                      endpoint.known_hosts.string() + ")");
    // First contact with this host: its key is written to the known-hosts file and trusted from
    // then on.
    case SSH_KNOWN_HOSTS_NOT_FOUND:
    case SSH_KNOWN_HOSTS_UNKNOWN:
      if (ssh_session_update_known_hosts(impl_->session) != SSH_OK) {
        throw SftpError("could not record the host key: " + impl_->ssh_error());
      }
      return;
    default:
      throw SftpError("could not check the host key: " + impl_->ssh_error());
  }
}

// Throws std::runtime_error rather than SftpError.
void SftpClient::check_private_key(const std::filesystem::path& private_key) {
  ssh_key key = nullptr;
  if (ssh_pki_import_privkey_file(private_key.c_str(), nullptr, nullptr, nullptr, &key) != SSH_OK) {
    throw std::runtime_error("could not load the private key " + private_key.filename().string());
  }
  ssh_key_free(key);
}

// SFTP carries names with their length, so a line break would not split a request; such
// a name is still refused here, as it is for FTP, so that no host ever gets one from us.
namespace {
void require_sendable(const std::string& remote_path) {
  if (breaks_command_line(remote_path)) throw SftpError(std::string("not sent: ") + kUnsendableName);
}
}  // namespace

// Any call that got an answer renews the guard. check() runs either way, so a call cut short by a
// stop reports the guard's reason instead of the SFTP error.
void SftpClient::after_call(bool worked) {
  if (!guard_) return;
  if (worked) guard_->moved();
  guard_->check();
}

bool SftpClient::exists(const std::string& remote_path) {
  if (breaks_command_line(remote_path)) return false;
  if (guard_) guard_->check();
  sftp_attributes attributes = sftp_stat(impl_->sftp, remote_path.c_str());
  // A no-such-file answer still came from the server, so it counts as a sign of life even though
  // the result is false.
  after_call(attributes || sftp_get_error(impl_->sftp) == SSH_FX_NO_SUCH_FILE);
  if (!attributes) return false;
  sftp_attributes_free(attributes);
  return true;
}

void SftpClient::make_dir(const std::string& remote_path) {
  require_sendable(remote_path);
  if (guard_) guard_->check();
  const bool made = sftp_mkdir(impl_->sftp, remote_path.c_str(), 0755) == SSH_OK;
  after_call(made);
  if (!made) throw SftpError(impl_->sftp_error("could not make " + remote_path));
}

void SftpClient::remove_file(const std::string& remote_path) {
  require_sendable(remote_path);
  if (guard_) guard_->check();
  const bool removed = sftp_unlink(impl_->sftp, remote_path.c_str()) == SSH_OK;
  // A missing file counts as an answer here too, yet the call still throws.
  after_call(removed || sftp_get_error(impl_->sftp) == SSH_FX_NO_SUCH_FILE);
  if (!removed) throw SftpError(impl_->sftp_error("could not remove " + remote_path));
}

bool SftpClient::remove_dir(const std::string& remote_path) {
  if (breaks_command_line(remote_path)) return false;
  if (guard_) guard_->check();
  const bool removed = sftp_rmdir(impl_->sftp, remote_path.c_str()) == SSH_OK;
  // Any failure except a lost connection (a folder that is not empty or not there) still shows
  // that the server answered.
  after_call(removed || sftp_get_error(impl_->sftp) != SSH_FX_NO_CONNECTION);
  return removed;
}

RemoteListing SftpClient::list_folder(const std::string& remote_path) {
  if (breaks_command_line(remote_path)) return RemoteListing::failed(std::string("not sent: ") + kUnsendableName);
  if (guard_) guard_->check();
  sftp_dir dir = sftp_opendir(impl_->sftp, remote_path.c_str());
  // The error code is read right after opendir, before any other call can replace it.
  const int open_error = dir ? SSH_FX_OK : sftp_get_error(impl_->sftp);
  after_call(dir != nullptr || open_error == SSH_FX_NO_SUCH_FILE);
  if (!dir) {
    const std::string why = impl_->sftp_error("could not list " + remote_path);
    return open_error == SSH_FX_NO_SUCH_FILE ? RemoteListing::missing(why) : RemoteListing::failed(why);
  }
  RemoteListing listing;
  while (sftp_attributes item = sftp_readdir(impl_->sftp, dir)) {
    const std::string name = item->name ? item->name : "";
    const bool is_dir = item->type == SSH_FILEXFER_TYPE_DIRECTORY;
    // Only regular files and folders are kept, without "." and "..". The time is the decimal text
    // of the server's numeric mtime, which check_server compares as text.
    if (name != "." && name != ".." && (is_dir || item->type == SSH_FILEXFER_TYPE_REGULAR)) {
      listing.files.push_back({name, is_dir, item->size, std::to_string(item->mtime)});
    }
    sftp_attributes_free(item);
    if (guard_) guard_->moved();
  }
  // readdir answers nothing both at the end and on an error; only the end counts as the
  // whole folder.
  if (!sftp_dir_eof(dir)) listing = RemoteListing::failed(impl_->sftp_error("the listing of " + remote_path + " broke off"));
  sftp_closedir(dir);
  // Each entry already counted as a sign of life, so only the stop check remains.
  after_call(false);
  return listing;
}

std::string SftpClient::put(const std::filesystem::path& local, const std::string& remote_path) {
  require_sendable(remote_path);
  // The local file is opened before any request, so a file that cannot be read costs no round
  // trip.
  std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(local.c_str(), "rb"), std::fclose);
  if (!in) throw SftpError("cannot read " + local.string());
  if (guard_) guard_->check();
  sftp_file file = sftp_open(impl_->sftp, remote_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!file) {
    after_call(false);
    throw SftpError(impl_->sftp_error("could not open " + remote_path));
  }
  if (guard_) guard_->moved();
  // The bytes are hashed as they go, so that the manifest need not read the file again.
  Sha256Stream digest;
  std::vector<char> buffer(write_size_);
  std::string error;
  // With 131072-byte writes, a 300000-byte file goes out in three writes: 131072, 131072 and 37856
  // bytes. An fread that returns 0 ends the loop, and counts as an error only when ferror is set.
  while (error.empty()) {
    const size_t count = std::fread(buffer.data(), 1, buffer.size(), in.get());
    if (count == 0) {
      if (std::ferror(in.get())) error = "cannot read " + local.string();
      break;
    }
    digest.update(buffer.data(), count);
    if (sftp_write(file, buffer.data(), count) != static_cast<ssize_t>(count)) error = impl_->sftp_error("write failed");
    if (guard_ && error.empty()) guard_->moved();
  }
  // The remote file is closed even after a failed write. A close error is reported only when
  // nothing failed before it.
  if (sftp_close(file) != SSH_OK && error.empty()) error = impl_->sftp_error("close failed");
  after_call(error.empty());
  if (!error.empty()) throw SftpError(error);
  // The digest covers exactly the bytes written, each read once from the local file.
  return digest.hex();
}

}  // namespace orvex::publish
