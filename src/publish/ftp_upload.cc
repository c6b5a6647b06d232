#include "publish/ftp_upload.h"

#include <chrono>
#include <iostream>
#include <optional>
#include <thread>

#include "core/text.h"

namespace orvex::publish {

namespace {

void say(const std::string& line) { std::cout << line << std::endl; }

std::string parent_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A SIZE reply "213 1234" as a number; nullopt (and the reply in *error) otherwise.
std::optional<std::uintmax_t> remote_size(FtpClient& ftp, const std::string& path, std::string* error) {
  const FtpReply reply = ftp.command("SIZE " + path);
  if (!reply.ok || reply.text.size() < 5) {
    *error = reply.text;
    return std::nullopt;
  }
  try {
    return std::stoull(reply.text.substr(4));
  } catch (const std::exception&) {
    *error = "unexpected reply '" + reply.text + "'";
    return std::nullopt;
  }
}

// The checks after a top-level store: why the file must not be counted, or empty.
std::string verify_store(FtpClient& ftp, const PlanEntry& entry, const std::string& path,
                         const std::optional<std::string>& before) {
  std::string error;
  if (const auto size = remote_size(ftp, path, &error)) {
    if (*size != entry.size) {
      say(" SIZE MISMATCH for " + entry.name + ": local=" + std::to_string(entry.size) +
          ", remote=" + std::to_string(*size));
      return "the server holds " + std::to_string(*size) + " bytes of " + std::to_string(entry.size);
    }
    say("    Size verified: " + std::to_string(*size) + " bytes");
  } else {
    say("  Could not verify size for " + entry.name + ": " + error);
  }
  const FtpReply after = ftp.command("MDTM " + path);
  if (!after.ok) {
    say("     Could not verify timestamp: " + after.text);
    return "";
  }
  say("    New timestamp: " + after.text);
  if (before && *before == after.text) {
    say(" TIMESTAMP UNCHANGED for " + entry.name + " - file NOT updated on server!");
    say("   Before: " + *before);
    say("   After:  " + after.text);
    return "the file's time stamp on the server did not change: it was not updated";
  }
  say(before ? "    Timestamp changed - file successfully updated" : "    New file created successfully");
  return "";
}

void verified_store(FtpClient& ftp, const PlanEntry& entry, UploadRecorder& recorder, int pause_ms) {
  recorder.started(entry);
  const std::string path = ftp.path_in_current(entry.name);
  say(" Uploading file: " + entry.name + " (" + std::to_string(entry.size) + " bytes)");
  say("    FTP directory: " + ftp.current_dir());
  std::optional<std::string> before;
  const FtpReply stamp = ftp.command("MDTM " + path);
  if (stamp.ok) {
    before = stamp.text;
    say("    Remote file exists, timestamp: " + stamp.text);
  } else {
    say("    Remote file doesn't exist yet (new file)");
  }
  const FtpReply stored = ftp.store_file(path, entry.local);
  if (!stored.ok) {
    say(" Failed to upload " + entry.name + ": " + stored.text);
    return recorder.failed(entry, stored.text);
  }
  say("    FTP Response: " + stored.text);
  std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
  if (!core::starts_with(stored.text, "226")) {
    say("  Upload may have failed for " + entry.name + ": unexpected response '" + stored.text + "'");
  }
  const std::string unverified = verify_store(ftp, entry, path, before);
  if (!unverified.empty()) return recorder.failed(entry, unverified);
  say(" Uploaded: " + entry.name + " (verified)");
  recorder.uploaded(entry, entry.name);
}

// Stores use absolute paths, so a folder only has to exist: one MKD answers that in a
// single round trip (refused when it is already there), and only a refusal leads to the
// slower walk that makes a missing parent chain.
void ensure_remote_folder(FtpClient& ftp, const std::string& remote_folder) {
  if (!ftp.make_dir(remote_folder).ok && !ftp.change_dir(remote_folder).ok) {
    const std::string parent = parent_of(remote_folder);
    if (parent != "/" && parent != ".") create_nested_ftp_directory(ftp, parent);
    ftp.make_dir(remote_folder);
  }
}

// The stores of one top-level folder, in parallel; results recorded in walk order, so the
// answer's list reads as if they had gone one by one. When a store failed and folders were
// trusted to exist, they are made after all and the failed files tried once more.
void store_jobs(FtpClient& ftp, FtpStorePool& pool, const std::vector<StoreJob>& jobs,
                const std::vector<std::string>& trusted_folders, UploadRecorder& recorder) {
  std::exception_ptr stopped;
  std::vector<std::string> errors = pool.store_all(jobs, recorder.dev_project(), true, &stopped);
  std::vector<std::size_t> failed;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (!errors[i].empty()) failed.push_back(i);
  }
  if (!failed.empty() && !trusted_folders.empty() && !stopped) {
    // A stop while the folders are made or the files go again ends the publish like one in
    // the first round: the files that did arrive are still recorded below.
    try {
      for (const std::string& folder : trusted_folders) ensure_remote_folder(ftp, folder);
      std::vector<StoreJob> again;
      for (const std::size_t i : failed) again.push_back(jobs[i]);
      const std::vector<std::string> second = pool.store_all(again, recorder.dev_project(), false, &stopped);
      for (std::size_t k = 0; k < failed.size(); ++k) errors[failed[k]] = second[k];
    } catch (const PublishStopped&) {
      stopped = std::current_exception();
    }
  }
  for (size_t i = 0; i < jobs.size(); ++i) {
    if (errors[i].empty()) {
      recorder.uploaded(*jobs[i].entry, jobs[i].remote_path.substr(1), true);
    } else {
      say("  Failed to upload " + jobs[i].entry->name + ": " + errors[i]);
      recorder.failed(*jobs[i].entry, errors[i], true);
    }
  }
  // What arrived is recorded first: the manifest must know it when the stop is answered.
  if (stopped) std::rethrow_exception(stopped);
}

void upload_subfolder(FtpClient& ftp, FtpStorePool& pool, const PlanEntry& entry, const std::string& remote_base,
                      UploadRecorder& recorder) {
  const std::string back = ftp.current_dir();
  std::vector<StoreJob> jobs;
  std::vector<std::string> trusted_folders;
  upload_directory_recursive(ftp, entry, remote_base + "/" + entry.name, jobs, &trusted_folders);
  store_jobs(ftp, pool, jobs, trusted_folders, recorder);
  const FtpReply returned = ftp.change_dir(back);
  if (returned.ok) {
    say("    Returned to directory: " + back);
  } else {
    say("     Could not return to " + back + ": " + returned.text);
  }
}

}  // namespace

void create_nested_ftp_directory(FtpClient& ftp, const std::string& remote_path) {
  if (remote_path.empty() || remote_path == "/") return;
  std::string path;
  for (const std::string& part : core::split(remote_path, '/')) {
    if (part.empty()) continue;
    path += "/" + part;
    if (!ftp.change_dir(path).ok) {
      ftp.make_dir(path);
      ftp.change_dir(path);
    }
  }
}

void upload_directory_recursive(FtpClient& ftp, const PlanEntry& folder, const std::string& remote_folder,
                                std::vector<StoreJob>& jobs, std::vector<std::string>* trusted_folders) {
  if (trusted_folders && folder.files_unchanged > 0) {
    trusted_folders->push_back(remote_folder);
  } else {
    ensure_remote_folder(ftp, remote_folder);
  }
  for (const PlanEntry& entry : folder.children) {
    if (!entry.note.empty()) say(entry.note);
    if (entry.skip == PlanEntry::Skip::kIgnored) say("  Skipping ignored: " + entry.name);
    if (entry.skip != PlanEntry::Skip::kNone) continue;
    const std::string remote = remote_folder + "/" + entry.name;
    if (entry.nothing_to_send()) continue;
    if (entry.is_dir) {
      upload_directory_recursive(ftp, entry, remote, jobs, trusted_folders);
    } else {
      jobs.push_back({&entry, remote});
    }
  }
}

void ftp_upload_site(FtpClient& ftp, FtpStorePool& pool, const UploadPlan& plan, const std::string& remote_path,
                     UploadRecorder& recorder, int pause_ms) {
  if (remote_path != "/") {
    create_nested_ftp_directory(ftp, remote_path);
    // Making the folders ends inside it; only a walk that failed on the way asks again.
    if (ftp.current_dir() != remote_path) {
      const FtpReply entered = ftp.change_dir(remote_path);
      if (!entered.ok) throw FtpError(entered.text);
    }
  }
  const std::string remote_base = remote_path == "/" ? "" : remote_path;
  say(" Current FTP directory: " + ftp.current_dir());
  for (const PlanEntry& entry : plan.entries) {
    if (!entry.note.empty()) say(entry.note);
    if (entry.skip == PlanEntry::Skip::kIgnored) say("  Skipping ignored: " + entry.name);
    if (entry.skip == PlanEntry::Skip::kDotName) say("  Skipping dot file: " + entry.name);
    if (entry.skip != PlanEntry::Skip::kNone) continue;
    if (entry.nothing_to_send()) continue;
    if (entry.is_dir) {
      upload_subfolder(ftp, pool, entry, remote_base, recorder);
    } else {
      verified_store(ftp, entry, recorder, pause_ms);
    }
  }
}

}  // namespace orvex::publish
