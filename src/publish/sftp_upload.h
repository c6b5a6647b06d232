#pragma once
// Sending a planned site over SFTP.
#include <string>

#include "publish/sftp_client.h"
#include "publish/upload_manifest.h"
#include "publish/upload_plan.h"

namespace orvex::publish {

// Makes the remote folder when stat fails (errors ignored), then puts the folder's
// entries below it.
void upload_directory_recursive_sftp(SftpClient& sftp, const PlanEntry& folder, const std::string& remote_folder,
                                     UploadRecorder& recorder);

// Creates `remote_path` component by component and deploys the plan below it.
void sftp_upload_site(SftpClient& sftp, const UploadPlan& plan, const std::string& remote_path,
                      UploadRecorder& recorder);

}  // namespace orvex::publish
