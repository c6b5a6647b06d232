#include "publish/remote_sessions.h"

#include <algorithm>

#include "publish/ftp_upload.h"
#include "publish/sftp_upload.h"

namespace orvex::publish {

namespace {

// Whether the folder's listing still shows the file: a refused removal of a file that
// someone already removed is no failure.
bool still_listed(RemoteSite& site, const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = path.substr(slash + 1);
  const auto files = site.list_folder(folder);
  return std::any_of(files.begin(), files.end(), [&name](const RemoteFile& f) { return f.name == name; });
}

}  // namespace

void FtpSite::upload(const UploadPlan& plan, UploadRecorder& recorder) {
  ftp_upload_site(ftp_, pool_, plan, remote_path_, recorder);
}

std::string FtpSite::remove_file(const std::string& path) {
  const FtpReply reply = ftp_.delete_file(path);
  if (reply.ok || !still_listed(*this, path)) return "";
  return reply.text.empty() ? "the server refused the removal" : reply.text;
}

void SftpSite::upload(const UploadPlan& plan, UploadRecorder& recorder) {
  sftp_upload_site(sftp_, plan, remote_path_, recorder);
}

std::string SftpSite::remove_file(const std::string& path) {
  try {
    sftp_.remove_file(path);
    return "";
  } catch (const SftpError& e) {
    return still_listed(*this, path) ? e.what() : "";
  }
}

}  // namespace orvex::publish
