#pragma once
// Sending a planned site over FTP: top-level files with a verified store, sub-folders with
// plain stores, every step printed as the user reads it on the console.
#include <string>

#include "publish/ftp_client.h"
#include "publish/ftp_store_pool.h"
#include "publish/upload_manifest.h"
#include "publish/upload_plan.h"

namespace orvex::publish {

// Walks /a, then /a/b: changes into each component, making it when that fails. Failures
// are ignored; the caller's next change of folder tells whether it worked.
void create_nested_ftp_directory(FtpClient& ftp, const std::string& remote_path);

// Makes the remote folders of `folder`'s tree below the absolute `remote_folder` and lists
// its files, in walk order, as plain stores (no verification) for the pool. With
// `trusted_folders`, a folder that holds files the manifest knows to be on the server is
// not made but listed there (it is there already, unless someone removed it meanwhile).
void upload_directory_recursive(FtpClient& ftp, const PlanEntry& folder, const std::string& remote_folder,
                                std::vector<StoreJob>& jobs, std::vector<std::string>* trusted_folders = nullptr);

// Deploys the plan below `remote_path` (the folder is made and entered first; throws
// FtpError when it cannot be entered). Sub-folder files travel through `pool`.
void ftp_upload_site(FtpClient& ftp, FtpStorePool& pool, const UploadPlan& plan, const std::string& remote_path,
                     UploadRecorder& recorder, int pause_ms = 500);

}  // namespace orvex::publish
