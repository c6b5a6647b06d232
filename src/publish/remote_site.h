#pragma once
// One open connection to the destination as the publish's later steps see it, whatever
// the protocol: send the plan, list a folder, remove a file or an empty folder.
#include <string>
#include <vector>

#include "publish/remote_listing.h"
#include "publish/upload_manifest.h"
#include "publish/upload_plan.h"

namespace orvex::publish {

class RemoteSite {
 public:
  virtual ~RemoteSite() = default;
  // Sends the plan below the destination folder (made first when missing).
  virtual void upload(const UploadPlan& plan, UploadRecorder& recorder) = 0;
  // Entries of an absolute folder, or why they are not known.
  virtual RemoteListing list_folder(const std::string& path) = 0;
  // Empty when the file is gone from the server (removed now, or not there any more);
  // otherwise the server's reason.
  virtual std::string remove_file(const std::string& path) = 0;
  // Removes an empty folder; false when it holds anything (or is not there).
  virtual bool remove_folder(const std::string& path) = 0;
};

}  // namespace orvex::publish
