#pragma once
// An SFTP session over libssh: key login, host keys trusted on first use and checked
// against the product's own known-hosts file afterwards.
#include <filesystem>
#include <stdexcept>
#include <string>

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
};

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
  void put(const std::filesystem::path& local, const std::string& remote_path);  // throws SftpError

 private:
  struct Impl;
  void check_host_key(const SftpEndpoint& endpoint);
  Impl* impl_;
};

}  // namespace orvex::publish
