/*
 * Takes the last snapshots before bundling: one system snapshot of the data root's files and one
 * per project folder. take_final_snapshots runs the system snapshot first and then the projects.
 * Each snapshot's failure is caught and printed, and the others still run. final_system_files
 * walks the data root, drops the credential and bundle folders, lets the time machine's admission
 * rule decide the rest, and keeps each file that reads as text.
 */
#include "tester/final_snapshots.h"

#include <iostream>

#include "core/text.h"
#include "core/times.h"
#include "timemachine/system_snapshots.h"
#include "timemachine/text_files.h"
#include "timemachine/tree_walk.h"

namespace orvex::tester {

namespace {

// Credentials live here whatever their extension; a leftover bundle folder only holds
// copies of snapshots already kept elsewhere.
bool is_excluded_folder(const std::string& relative) {
  // A prefix test on the relative path: "security/keys.pem" is dropped, but "mysecurity/keys.pem"
  // is not.
  for (const char* prefix : {"security/", ".orvex/security/", "tester_bundle/"}) {
    if (core::starts_with(relative, prefix)) return true;
  }
  return false;
}

void take_final_system_snapshot(const context::AppContext& context) {
  try {
    const timemachine::SystemPaths paths = timemachine::_tm_system_paths(context);
    const auto when = std::chrono::system_clock::now();
    timemachine::SnapshotHeader header;
    header.timestamp = core::now_iso();
    header.session = "final";
    timemachine::CollectedFiles collected = final_system_files(context.data_root);
    const std::string id = timemachine::write_new_snapshot(paths.change_tracking, header, collected.files, when);
    std::cout << "    Final ORVEX system snapshot: " << id << " (" << collected.files.size() << " files)" << std::endl;
  } catch (const std::exception& error) {
    std::cout << "     Could not create final system snapshot: " << error.what() << std::endl;
  }
}

void take_final_project_snapshots(const context::AppContext& context) {
  std::error_code error;
  // The error_code overloads turn a missing or unreadable data folder into an early return or an
  // empty loop rather than an exception.
  if (!fs::is_directory(context.data, error)) return;
  for (const fs::directory_entry& entry : fs::directory_iterator(context.data, error)) {
    const std::string name = entry.path().filename().string();
    // Only real folders that hold a "source" subfolder count as projects; symlinked folders are
    // skipped.
    if (!entry.is_directory(error) || entry.is_symlink(error)) continue;
    if (!fs::is_directory(entry.path() / "source", error)) continue;
    try {
      // Each project has its own try, so one project's failure is printed and the loop goes on to
      // the next.
      const timemachine::SnapshotResult result = timemachine::take_project_snapshot(context, name, "final");
      std::cout << "    Final project snapshot (" << name << "): " << result.id << " (" << result.files_tracked
                << " files)" << std::endl;
    } catch (const std::exception& failure) {
      std::cout << "     Could not create final snapshot for " << name << ": " << failure.what() << std::endl;
    }
  }
}

}  // namespace

timemachine::CollectedFiles final_system_files(const fs::path& data_root) {
  timemachine::CollectedFiles out;
  const timemachine::AdmissionRule rule{timemachine::project_extensions(),
                                        timemachine::system_ignore_patterns(data_root), ""};
  timemachine::walk_files(data_root, "", false, [&](const timemachine::WalkedFile& file) {
    // Excluded folders are tested first so their files never reach the admission rule; a file that
    // read_text_lossy cannot read is left out without a message.
    if (is_excluded_folder(file.relative) || !timemachine::admit_walked_file(out, file, rule)) return;
    std::optional<std::string> text = timemachine::read_text_lossy(file.path);
    if (text) out.files.push_back(timemachine::tracked_file(file.relative, std::move(*text)));
  });
  return out;
}

void take_final_snapshots(const context::AppContext& context) {
  std::cout << "    Taking final snapshots..." << std::endl;
  take_final_system_snapshot(context);
  take_final_project_snapshots(context);
}

}  // namespace orvex::tester
