#pragma once
// Sending a planned site over SFTP: the folders are made first over the main connection,
// then the files travel through the put pool, and the results are recorded in walk order.
#include <string>
#include <vector>

#include "publish/sftp_client.h"
#include "publish/sftp_put_pool.h"
#include "publish/upload_manifest.h"
#include "publish/upload_plan.h"

namespace orvex::publish {

// Makes the remote folder (a folder that is there already refuses, which is ignored), then
// the folders below it, and lists the folder's files in walk order for the pool (which
// puts each below the destination by its path inside the site, as the folders are named).
void upload_directory_recursive_sftp(SftpClient& sftp, const PlanEntry& folder, const std::string& remote_folder,
                                     std::vector<const PlanEntry*>& files);

// Creates `remote_path` component by component and deploys the plan below it.
void sftp_upload_site(SftpClient& sftp, SftpPutPool& pool, const UploadPlan& plan, const std::string& remote_path,
                      UploadRecorder& recorder);

}  // namespace orvex::publish
