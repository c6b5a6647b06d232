#include "publish/remote_sessions.h"

#include "publish/ftp_upload.h"
#include "publish/server_check.h"
#include "publish/sftp_upload.h"

namespace orvex::publish {

void FtpSite::upload(const UploadPlan& plan, UploadRecorder& recorder) {
  ftp_upload_site(ftp_, pool_, plan, remote_path_, recorder);
}

std::string FtpSite::remove_file(const std::string& path) {
  const FtpReply reply = ftp_.delete_file(path);
  // A refused removal of a file that someone already removed is no failure; one whose
  // folder could not be listed is.
  if (reply.ok || known_gone(*this, path)) return "";
  return reply.text.empty() ? "the server refused the removal" : reply.text;
}

void SftpSite::upload(const UploadPlan& plan, UploadRecorder& recorder) {
  sftp_upload_site(sftp_, pool_, plan, remote_path_, recorder);
}

std::string SftpSite::remove_file(const std::string& path) {
  try {
    sftp_.remove_file(path);
    return "";
  } catch (const SftpError& e) {
    return known_gone(*this, path) ? "" : e.what();
  }
}

}  // namespace orvex::publish
