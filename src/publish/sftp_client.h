#pragma once
// An SFTP session over libssh: key login, host keys trusted on first use and checked
// against the product's own known-hosts file afterwards.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "publish/remote_listing.h"
#include "publish/transfer_guard.h"

namespace orvex::publish {

class SftpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SftpEndpoint {
  std::string host;
  int port = 22;
  std::string username;
  std::filesystem::path private_key;
  std::filesystem::path known_hosts;  // created when missing
  // Told of every step that got an answer; once it says stop, the connection is cut (so
  // that a call waiting on a silent server returns) and calls throw PublishStopped.
  TransferGuard* guard = nullptr;
};

// Bytes of one write request: the least every SFTP server must take in one, and what a
// server that tells its limits (OpenSSH's, whose requests may hold 256 KB) is sent. Each
// write waits for its answer, so larger ones send a large file in fewer round trips.
inline constexpr std::size_t kWriteSize = 32768;
inline constexpr std::size_t kLargeWriteSize = 131072;

class SftpClient {
 public:
  // Connects, checks the host key, logs in and opens the SFTP channel; throws SftpError.
  explicit SftpClient(const SftpEndpoint& endpoint, long timeout_seconds = 30);
  ~SftpClient();  // closes the SFTP session and the connection, ignoring errors
  SftpClient(const SftpClient&) = delete;
  SftpClient& operator=(const SftpClient&) = delete;

  // Loads the private key alone, to tell a bad key file from a failed connection.
  static void check_private_key(const std::filesystem::path& private_key);

  bool exists(const std::string& remote_path);
  void make_dir(const std::string& remote_path);  // throws SftpError
  // Sends the file; answers the SHA-256 (hex) of the bytes sent. Throws SftpError.
  std::string put(const std::filesystem::path& local, const std::string& remote_path);
  void remove_file(const std::string& remote_path);  // throws SftpError
  bool remove_dir(const std::string& remote_path);   // false when it is not empty or not there
  // The entries of a folder; kMissing when the server says it is not there, kFailed when
  // it could not be read to its end.
  RemoteListing list_folder(const std::string& remote_path);

 private:
  struct Impl;
  void check_host_key(const SftpEndpoint& endpoint);
  // After a call: a sign of life when it worked; PublishStopped when the guard cut it.
  void after_call(bool worked);
  Impl* impl_;
  std::size_t write_size_ = kWriteSize;
  TransferGuard* guard_ = nullptr;
  int stop_hook_ = -1;
};

}  // namespace orvex::publish
