#include "timemachine/project_snapshot.h"

#include <iostream>

#include "core/text.h"
#include "core/times.h"
#include "timemachine/text_files.h"
#include "timemachine/tree_walk.h"

namespace orvex::timemachine {

const std::vector<std::string>& project_extensions() {
  static const std::vector<std::string> extensions = {".ts",  ".tsx", ".js",   ".md",  ".py",
                                                      ".css", ".txt", ".html", ".json"};
  return extensions;
}

bool admit_walked_file(CollectedFiles& out, const WalkedFile& file, const std::vector<std::string>& extensions,
                       const std::vector<std::string>& patterns) {
  if (!has_extension(file.path, extensions)) return false;
  if (should_ignore_relative(file.relative, patterns)) {
    ++out.ignored;
    return false;
  }
  if (file.size > kMaxTrackedBytes) {
    std::cout << "Skipping large file: " << file.path.string() << " (" << file.size << " bytes)" << std::endl;
    return false;
  }
  return true;
}

CollectedFiles collect_project_files(const TmPaths& paths, const std::vector<std::string>& patterns) {
  CollectedFiles out;
  std::error_code error;
  if (!fs::is_directory(paths.source_dir, error)) return out;
  const std::string prefix = paths.source_dir.lexically_relative(paths.project_dir).generic_string() + "/";
  walk_files(paths.source_dir, prefix, false, [&](const WalkedFile& file) {
    if (!admit_walked_file(out, file, project_extensions(), patterns)) return;
    std::optional<std::string> text = read_text_lossy(file.path);
    if (text) out.files.push_back(tracked_file(file.relative, std::move(*text)));
  });
  return out;
}

bool is_valid_label(const std::string& label) {
  return is_valid_snapshot_id(label) && core::is_valid_utf8(label);
}

SnapshotResult take_project_snapshot(const context::AppContext& context, const std::string& dev_project,
                                     const std::string& label) {
  const TmPaths paths = _tm_paths(context, dev_project);
  const std::vector<std::string> patterns = _load_snapshot_ignore_patterns(context.data_root);
  SnapshotHeader header;
  header.id = snapshot_id(label);
  header.timestamp = core::now_iso();
  header.session = label;
  CollectedFiles collected = collect_project_files(paths, patterns);
  write_snapshot(_tm_snapshot_file(paths.change_tracking, header.id), header, collected.files);
  return SnapshotResult{header.id, collected.files.size(), collected.ignored};
}

}  // namespace orvex::timemachine
