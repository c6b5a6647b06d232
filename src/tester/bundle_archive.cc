/*
 * Packs a folder into a deflated ZIP with libzip and sends a file to an FTP server described by
 * the tester settings. zip_folder walks the folder, adds each regular file under its relative
 * path, and writes the archive only at zip_close, discarding it on any failure. upload_bundle
 * splits the host setting into host and port, opens an FtpClient and stores the file under its own
 * name in the server's current directory. Every failure comes back as a returned reason instead of
 * an exception.
 */
#include "tester/bundle_archive.h"

#include <zip.h>

#include <stdexcept>

#include "core/loop_lock.h"
#include "publish/ftp_client.h"

namespace orvex::tester {

namespace {

std::string zip_error_text(zip_t* archive) { return zip_strerror(archive); }

void add_file(zip_t* archive, const fs::path& file, const std::string& name) {
  // Start 0 and length -1 take the whole file; libzip reads its bytes only when the archive is
  // closed.
  zip_source_t* source = zip_source_file(archive, file.c_str(), 0, -1);
  if (source == nullptr) throw std::runtime_error("Could not read " + file.string() + ": " + zip_error_text(archive));
  const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  // A source that zip_file_add refused still belongs to the caller, so it is freed here before
  // throwing.
  if (index < 0) {
    zip_source_free(source);
    throw std::runtime_error("Could not add " + name + ": " + zip_error_text(archive));
  }
  zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
}

// "host" or "host:port".
publish::FtpEndpoint endpoint_of(const context::Settings& settings) {
  publish::FtpEndpoint endpoint;
  endpoint.host = settings.tester_ftp_host;
  // Only a single colon splits: "host:2121" gives host "host" and port 2121, while a text with two
  // or more colons stays whole as the host and the port is left as constructed.
  const std::size_t colon = endpoint.host.rfind(':');
  if (colon != std::string::npos && endpoint.host.find(':') == colon) {
    const std::string port = endpoint.host.substr(colon + 1);
    endpoint.host.resize(colon);
    try {
      endpoint.port = std::stoi(port);
    } catch (const std::exception&) {
      throw publish::FtpError("The port of the tester upload host is not a number: " + port);
    }
  }
  endpoint.username = settings.tester_ftp_user;
  endpoint.password = settings.tester_ftp_password;
  return endpoint;
}

}  // namespace

void zip_folder(const fs::path& folder, const fs::path& zip_path) {
  int error_code = 0;
  // ZIP_TRUNCATE empties an archive left by an earlier run instead of adding to it.
  zip_t* archive = zip_open(zip_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error_code);
  if (archive == nullptr) {
    zip_error_t error;
    zip_error_init_with_code(&error, error_code);
    const std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw std::runtime_error("Could not create " + zip_path.string() + ": " + text);
  }
  try {
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
      if (it->is_symlink() || !it->is_regular_file()) continue;
      add_file(archive, it->path(), it->path().lexically_relative(folder).generic_string());
    }
  } catch (...) {
    zip_discard(archive);
    throw;
  }
  // The files are read and compressed here, so a file that vanished after the walk fails at this
  // point; the archive must then be discarded.
  if (zip_close(archive) != 0) {
    const std::string text = zip_error_text(archive);
    zip_discard(archive);
    throw std::runtime_error("Could not write " + zip_path.string() + ": " + text);
  }
}

std::optional<std::string> upload_bundle(const context::Settings& settings, const fs::path& zip_path) {
  if (settings.tester_ftp_host.empty() || settings.tester_ftp_user.empty() || settings.tester_ftp_password.empty()) {
    return "the tester upload settings are not set (ORVEX_TESTER_FTP_HOST, ORVEX_TESTER_FTP_USER, "
           "ORVEX_TESTER_FTP_PASSWORD)";
  }
  try {
    const publish::FtpEndpoint endpoint = endpoint_of(settings);
    core::Await wait;  // only the finished ZIP file is read from here on
    publish::FtpClient client(endpoint);
    const publish::FtpReply reply =
        client.store_file(publish::join_remote(client.current_dir(), zip_path.filename().string()), zip_path);
    if (!reply.ok) return reply.text;
    return std::nullopt;
  } catch (const std::exception& error) {
    return std::string(error.what());
  }
}

}  // namespace orvex::tester
