/*
 * Each class adapts one protocol's client and upload pool to RemoteSite: listing and folder
 * removal go straight to the client, and upload goes to that protocol's site uploader with the
 * stored destination path. Both classes hold references, so the client and pool must outlive the
 * site.
 */
#pragma once
// The two kinds of open connection behind RemoteSite.
#include <string>

#include "publish/ftp_client.h"
#include "publish/ftp_store_pool.h"
#include "publish/remote_site.h"
#include "publish/sftp_client.h"
#include "publish/sftp_put_pool.h"

namespace orvex::publish {

class FtpSite : public RemoteSite {
 public:
  FtpSite(FtpClient& ftp, FtpStorePool& pool, std::string remote_path)
      : ftp_(ftp), pool_(pool), remote_path_(std::move(remote_path)) {}
  void upload(const UploadPlan& plan, UploadRecorder& recorder) override;
  RemoteListing list_folder(const std::string& path) override { return ftp_.list_folder(path); }
  std::string remove_file(const std::string& path) override;
  // Only the reply's ok flag decides here; unlike remove_file, a refusal is not checked against a
  // listing.
  bool remove_folder(const std::string& path) override { return ftp_.remove_dir(path).ok; }

 private:
  FtpClient& ftp_;
  FtpStorePool& pool_;
  // This is the destination folder given to every upload call.
  std::string remote_path_;
};

class SftpSite : public RemoteSite {
 public:
  SftpSite(SftpClient& sftp, SftpPutPool& pool, std::string remote_path)
      : sftp_(sftp), pool_(pool), remote_path_(std::move(remote_path)) {}
  void upload(const UploadPlan& plan, UploadRecorder& recorder) override;
  RemoteListing list_folder(const std::string& path) override { return sftp_.list_folder(path); }
  std::string remove_file(const std::string& path) override;
  bool remove_folder(const std::string& path) override { return sftp_.remove_dir(path); }

 private:
  SftpClient& sftp_;
  SftpPutPool& pool_;
  std::string remote_path_;
};

}  // namespace orvex::publish
