/*
 * Chooses which files of the data root a system snapshot holds and writes that snapshot.
 * Collection runs in a fixed order. The listed root files come first, each taken whole when
 * present. Then each tracked folder is walked under a rule of system extensions plus the loaded
 * ignore patterns with the system patterns appended. Each accepted file is read as lossy text and
 * keyed by its path relative to the data root; a file that cannot be read is warned about and
 * skipped. take_system_snapshot stamps a header of type "system" and passes the files to
 * write_new_snapshot.
 */
#include "timemachine/system_snapshots.h"

#include <iostream>

#include "core/times.h"
#include "timemachine/text_files.h"
#include "timemachine/tree_walk.h"

namespace orvex::timemachine {

// The folder is created on every call, so callers never check for it first. fs::create_directories
// throws when it cannot create it.
SystemPaths _tm_system_paths(const context::AppContext& context) {
  SystemPaths paths{context.data_root, context.change_tracking / "system"};
  fs::create_directories(paths.change_tracking);
  return paths;
}

// The program's own sources and configuration, when the installation keeps them beside
// its data (a self-contained install): the server's entry point, the tutorial builder,
// the two base configurations, the dependency list, the utilities, the validator and the
// backup manager, then the helper scripts and the user's own dot files.
const std::vector<std::string>& system_root_files() {
  static const std::vector<std::string> names = {
      "main.cc", "tutorial_builder.cc", "orvex_base_config_shortversion.json", "orvex_base_config.json",
      "CMakeLists.txt", "utilities.cc", "validator.cc", "backup_manager.cc", "killcommands.command",
      "ui-header-flash.html", "_MACos_click_me.command", ".gitignore", ".snapshotignore", ".micro-dot"};
  return names;
}

const std::vector<std::string>& system_tracked_dirs() {
  static const std::vector<std::string> dirs = {"templates", "static", "docs", "orvex_gallery_multi_project_source",
                                                "orvex_html_project_source", "orvex_react_project_source"};
  return dirs;
}

const std::vector<std::string>& system_extensions() {
  static const std::vector<std::string> extensions = {".command", ".js", ".md", ".py", ".css", ".txt", ".html", ".json"};
  return extensions;
}

// The loaded patterns come first and the nine system patterns follow them. A .snapshotignore that
// replaces the defaults therefore still carries data/, change_tracking/ and .git/.
std::vector<std::string> system_ignore_patterns(const fs::path& data_root) {
  std::vector<std::string> patterns = _load_snapshot_ignore_patterns(data_root);
  for (const char* extra : {"data/", "change_tracking/", "tutorial_builder_standalone/", ".git/", "*.git", ".vscode/",
                            ".idea/", "docs/images/", "docs/videos/"}) {
    patterns.emplace_back(extra);
  }
  return patterns;
}

AdmissionRule system_admission_rule(const fs::path& data_root) {
  return AdmissionRule{system_extensions(), system_ignore_patterns(data_root), ""};
}

namespace {

// key is the name stored in the snapshot, and shown is only used in the warning. A read failure
// drops this one file and does not fail the snapshot.
void add_file(CollectedFiles& out, const fs::path& path, const std::string& key, const std::string& shown) {
  std::string error;
  std::optional<std::string> text = read_text_lossy(path, &error);
  if (!text) {
    std::cout << "Warning: Could not read " << shown << ": " << error << std::endl;
    return;
  }
  out.files.push_back(tracked_file(key, std::move(*text)));
}

// A root file that is a link counts only while it points into the data root.
bool is_root_file(const fs::path& data_root, const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return false;
  if (!fs::is_symlink(path, error)) return true;
  // The root is canonicalized so the link's target is compared with its real location. If that
  // fails, error is set and the link is refused.
  const fs::path real_root = fs::canonical(data_root, error);
  return !error && link_stays_inside(real_root, path);
}

void add_root_files(CollectedFiles& out, const fs::path& data_root) {
  for (const std::string& name : system_root_files()) {
    if (is_root_file(data_root, data_root / name)) add_file(out, data_root / name, name, name);
  }
}

void add_tracked_dir(CollectedFiles& out, const fs::path& data_root, const std::string& dir,
                     const AdmissionRule& rule) {
  std::error_code error;
  if (!fs::is_directory(data_root / dir, error)) return;
  // Relative names start with dir + "/", so keys read like "static/app.js". admit_walked_file
  // applies the rule and updates out.ignored for the files it refuses.
  walk_files(data_root / dir, dir + "/", true, [&](const WalkedFile& file) {
    if (!admit_walked_file(out, file, rule)) return;
    add_file(out, file.path, file.relative, file.path.string());
  });
}

}  // namespace

CollectedFiles _tm_get_system_files(const fs::path& data_root) {
  CollectedFiles out;
  add_root_files(out, data_root);
  const AdmissionRule rule = system_admission_rule(data_root);
  for (const std::string& dir : system_tracked_dirs()) add_tracked_dir(out, data_root, dir, rule);
  std::cout << "System snapshot: tracking " << out.files.size() << " files (" << out.ignored << " ignored)"
            << std::endl;
  return out;
}

SnapshotResult take_system_snapshot(const context::AppContext& context, const std::string& label) {
  const SystemPaths paths = _tm_system_paths(context);
  const auto when = std::chrono::system_clock::now();  // the identifier's time, read before the timestamp
  SnapshotHeader header;
  header.timestamp = core::now_iso();
  header.session = label;
  header.type = "system";
  // Files are collected after the header is filled, so the recorded timestamp is taken before
  // collection starts.
  CollectedFiles collected = _tm_get_system_files(paths.data_root);
  const std::string id = write_new_snapshot(paths.change_tracking, header, collected.files, when);
  return SnapshotResult{id, collected.files.size(), collected.ignored};
}

}  // namespace orvex::timemachine
