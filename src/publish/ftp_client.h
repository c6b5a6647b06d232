#pragma once
// A small FTP client over libcurl: one control connection kept open for the client's
// lifetime, every path absolute, and the server's own reply lines handed back so that the
// publish can show and check them (226 after a store, MDTM stamps, SIZE).
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "publish/remote_listing.h"
#include "publish/transfer_guard.h"

namespace orvex::publish {

class FtpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The server answered the login with 530: the account or its password is wrong.
class FtpLoginRefused : public FtpError {
 public:
  using FtpError::FtpError;
};

struct FtpReply {
  bool ok = false;
  std::string text;  // the server's last reply line, or curl's error text when none came
};

struct FtpEndpoint {
  std::string host;
  int port = 21;
  std::string username;
  std::string password;
  // Told of every byte that moves; once it says stop, a waiting command gives up and
  // throws PublishStopped. None: only curl's own time-outs apply.
  TransferGuard* guard = nullptr;
};

class FtpClient {
 public:
  // Connects and logs in; throws FtpError with the reason (FtpLoginRefused for a 530).
  explicit FtpClient(const FtpEndpoint& endpoint, long timeout_seconds = 30);
  ~FtpClient();  // sends QUIT and closes, ignoring errors
  FtpClient(const FtpClient&) = delete;
  FtpClient& operator=(const FtpClient&) = delete;

  // The folder the client stands in (the login folder until `change_dir`).
  const std::string& current_dir() const { return current_dir_; }
  // Absolute path of `name` inside the current folder.
  std::string path_in_current(const std::string& name) const;

  FtpReply change_dir(const std::string& path);  // becomes the current folder when it exists
  FtpReply make_dir(const std::string& path);
  FtpReply command(const std::string& line);     // MDTM, SIZE and the like, reply as given
  FtpReply store_file(const std::string& remote_path, const std::filesystem::path& local);
  FtpReply store_text(const std::string& remote_path, const std::string& data);
  FtpReply delete_file(const std::string& path) { return command("DELE " + path); }
  FtpReply remove_dir(const std::string& path) { return command("RMD " + path); }
  // The entries of a folder by MLSD, or by LIST on a server without it; kFailed when the
  // server refused the listing (the folder is not there, or may not be read) or answered
  // in a form not read here.
  RemoteListing list_folder(const std::string& path);

 private:
  struct Impl;
  FtpReply perform_quote(const std::string& line);
  FtpReply perform_store(const std::string& remote_path, void* source, std::uintmax_t size, bool from_file);
  FtpReply perform_listing(const std::string& path, const char* verb, std::string& body);
  Impl* impl_ = nullptr;
  bool mlsd_refused_ = false;
  std::string current_dir_ = "/";
};

// "/a/b" + "c" -> "/a/b/c"; "/" + "c" -> "/c".
std::string join_remote(const std::string& folder, const std::string& name);

}  // namespace orvex::publish
