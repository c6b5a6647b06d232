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

bool skipped(const PlanEntry& entry) {
  if (!entry.note.empty()) say(entry.note);
  if (entry.skip == PlanEntry::Skip::kIgnored) say("  Skipping ignored: " + entry.name);
  return entry.skip != PlanEntry::Skip::kNone || entry.nothing_to_send();
}

}  // namespace

void upload_directory_recursive_sftp(SftpClient& sftp, const PlanEntry& folder, const std::string& remote_folder,
                                     std::vector<const PlanEntry*>& files) {
  // One request either way: a folder that exists refuses to be made again; one that could
  // not be made shows up as failed uploads of its files.
  try {
    sftp.make_dir(remote_folder);
  } catch (const SftpError&) {
  }
  for (const PlanEntry& entry : folder.children) {
    if (skipped(entry)) continue;
    const std::string remote = remote_folder + "/" + entry.name;
    if (entry.is_dir) {
      upload_directory_recursive_sftp(sftp, entry, remote, files);
    } else {
      files.push_back(&entry);
    }
  }
}

void sftp_upload_site(SftpClient& sftp, SftpPutPool& pool, const UploadPlan& plan, const std::string& remote_path,
                      UploadRecorder& recorder) {
  say(" Deploying to remote path: " + remote_path);
  create_remote_path(sftp, remote_path);
  const std::string remote_base = remote_path == "/" ? "" : remote_path;
  std::vector<const PlanEntry*> files;
  for (const PlanEntry& entry : plan.entries) {
    if (skipped(entry)) continue;
    if (entry.is_dir) {
      upload_directory_recursive_sftp(sftp, entry, remote_base + "/" + entry.name, files);
    } else {
      files.push_back(&entry);
    }
  }
  std::exception_ptr stopped;
  const std::vector<PutResult> results = pool.put_all(files, remote_base, recorder.dev_project(), &stopped);
  // A top-level file is listed by its bare name, one in a folder by its remote path.
  for (std::size_t i = 0; i < files.size(); ++i) {
    const PlanEntry& entry = *files[i];
    const bool top_level = entry.relative.find('/') == std::string::npos;
    if (results[i].error.empty()) {
      const std::string listed_as = top_level ? entry.name : (remote_base + "/" + entry.relative).substr(1);
      recorder.uploaded(entry, listed_as, true, results[i].sha256);
      if (top_level) say(" Uploaded: " + entry.name);
    } else {
      say("  Failed to upload " + entry.name + ": " + results[i].error);
      recorder.failed(entry, results[i].error, true);
    }
  }
  // What arrived is recorded first: the manifest must know it when the stop is answered.
  if (stopped) std::rethrow_exception(stopped);
}

}  // namespace orvex::publish
