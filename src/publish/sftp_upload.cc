#include "publish/sftp_upload.h"

#include <iostream>

#include "core/text.h"

namespace orvex::publish {

namespace {

void say(const std::string& line) { std::cout << line << std::endl; }

void create_remote_path(SftpClient& sftp, const std::string& remote_path) {
  if (remote_path == "/") return;
  std::string path;
  for (const std::string& part : core::split(remote_path, '/')) {
    if (part.empty()) continue;
    path += "/" + part;
    if (sftp.exists(path)) continue;
    try {
      sftp.make_dir(path);
      say(" Created directory: " + path);
    } catch (const SftpError& e) {
      say("  Could not create " + path + ": " + e.what());
    }
  }
}

// One file; `listed_as` is how it appears in the answer's list.
void put_file(SftpClient& sftp, const PlanEntry& entry, const std::string& remote, const std::string& listed_as,
              UploadRecorder& recorder, bool top_level) {
  recorder.started(entry);
  try {
    sftp.put(entry.local, remote);
  } catch (const SftpError& e) {
    say("  Failed to upload " + entry.name + ": " + e.what());
    return recorder.failed(entry, e.what());
  }
  recorder.uploaded(entry, listed_as);
  if (top_level) say(" Uploaded: " + entry.name);
}

bool skipped(const PlanEntry& entry) {
  if (!entry.note.empty()) say(entry.note);
  if (entry.skip == PlanEntry::Skip::kIgnored) say("  Skipping ignored: " + entry.name);
  return entry.skip != PlanEntry::Skip::kNone || entry.nothing_to_send();
}

}  // namespace

void upload_directory_recursive_sftp(SftpClient& sftp, const PlanEntry& folder, const std::string& remote_folder,
                                     UploadRecorder& recorder) {
  if (!sftp.exists(remote_folder)) {
    try {
      sftp.make_dir(remote_folder);
    } catch (const SftpError&) {
      // A folder that cannot be made shows up as failed uploads of its files.
    }
  }
  for (const PlanEntry& entry : folder.children) {
    if (skipped(entry)) continue;
    const std::string remote = remote_folder + "/" + entry.name;
    if (entry.is_dir) {
      upload_directory_recursive_sftp(sftp, entry, remote, recorder);
    } else {
      put_file(sftp, entry, remote, remote.substr(1), recorder, false);
    }
  }
}

void sftp_upload_site(SftpClient& sftp, const UploadPlan& plan, const std::string& remote_path,
                      UploadRecorder& recorder) {
  say(" Deploying to remote path: " + remote_path);
  create_remote_path(sftp, remote_path);
  const std::string remote_base = remote_path == "/" ? "" : remote_path;
  for (const PlanEntry& entry : plan.entries) {
    if (skipped(entry)) continue;
    const std::string remote = remote_base + "/" + entry.name;
    if (entry.is_dir) {
      upload_directory_recursive_sftp(sftp, entry, remote, recorder);
    } else {
      put_file(sftp, entry, remote, entry.name, recorder, true);
    }
  }
}

}  // namespace orvex::publish
