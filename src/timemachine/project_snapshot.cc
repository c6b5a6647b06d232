/*
 * Collects a project's tracked source files and writes them as a new snapshot.
 * take_project_snapshot builds the admission rule from the data root's ignore patterns and the
 * project name. It then walks the source directory through collect_project_files, where each
 * walked file must pass admit_walked_file before its text is read, and hands the collected files
 * to write_new_snapshot. label_problem judges a label before it becomes the start of a snapshot
 * file's name.
 */
#include "timemachine/project_snapshot.h"

#include <iostream>

#include "core/text.h"
#include "core/times.h"
#include "projects/secret_paths.h"
#include "timemachine/text_files.h"
#include "timemachine/tree_walk.h"

namespace orvex::timemachine {

// Built once, on the first call, and shared by every caller. The tests expect "app/HELLO.JS" to be
// admitted, so a file's extension matches this list whatever its case.
const std::vector<std::string>& project_extensions() {
  static const std::vector<std::string> extensions = {".ts",  ".tsx", ".js",  ".jsx",  ".md",
                                                      ".py",  ".css", ".txt", ".html", ".json"};
  return extensions;
}

AdmissionRule project_admission_rule(const fs::path& data_root, const std::string& dev_project) {
  // With dev_project "site", a walked "source/config/keys/deploy.json" is judged by the secret
  // rules as "site/source/config/keys/deploy.json".
  return AdmissionRule{project_extensions(), _load_snapshot_ignore_patterns(data_root), dev_project + "/"};
}

bool is_secret_snapshot_path(const AdmissionRule& rule, const std::string& relative) {
  return projects::is_secret_data_path(fs::path(rule.secret_prefix + relative));
}

// The order of the checks decides the counts. A file of another extension (run.sh) is neither
// counted nor printed. Secret and ignored files are counted. An oversized file is only printed.
// The size test is strict, so a file of exactly kMaxTrackedBytes is kept.
bool admit_walked_file(CollectedFiles& out, const WalkedFile& file, const AdmissionRule& rule) {
  if (!has_extension(file.path, rule.extensions)) return false;
  if (is_secret_snapshot_path(rule, file.relative) || should_ignore_relative(file.relative, rule.patterns)) {
    ++out.ignored;
    return false;
  }
  if (file.size > kMaxTrackedBytes) {
    std::cout << "Skipping large file: " << file.path.string() << " (" << file.size << " bytes)" << std::endl;
    return false;
  }
  return true;
}

CollectedFiles collect_project_files(const TmPaths& paths, const AdmissionRule& rule) {
  CollectedFiles out;
  std::error_code error;
  // A missing source directory, a non-directory or a failed check all give an empty collection;
  // the error_code overload reports the failure instead of throwing.
  if (!fs::is_directory(paths.source_dir, error)) return out;
  // The source directory's path within the project, such as "source/", so files are keyed as
  // "source/index.html" rather than relative to the source directory.
  const std::string prefix = paths.source_dir.lexically_relative(paths.project_dir).generic_string() + "/";
  walk_files(paths.source_dir, prefix, false, [&](const WalkedFile& file) {
    if (!admit_walked_file(out, file, rule)) return;
    // A file whose text cannot be read yields nullopt and is dropped without being counted in
    // `ignored`.
    std::optional<std::string> text = read_text_lossy(file.path);
    if (text) out.files.push_back(tracked_file(file.relative, std::move(*text)));
  });
  return out;
}

// The separator check comes first, so "../x" is refused as containing '/' rather than as beginning
// with '.'. The length is counted in bytes and checked last. An empty label passes every check.
std::optional<std::string> label_problem(const std::string& label) {
  if (label.find_first_of("/\\") != std::string::npos) {
    return "Invalid label: a snapshot label cannot contain '/' or '\\'";
  }
  if (label.find('\0') != std::string::npos || !core::is_valid_utf8(label)) {
    return "Invalid label: a snapshot label must be UTF-8 text without NUL characters";
  }
  if (core::starts_with(label, ".")) return "Invalid label: a snapshot label cannot begin with '.'";
  if (core::starts_with(label, "REPORT_")) return "Invalid label: a snapshot label cannot begin with 'REPORT_'";
  if (label.size() > kMaxLabelBytes) {
    return "Invalid label: a snapshot label can be at most " + std::to_string(kMaxLabelBytes) + " bytes long";
  }
  return std::nullopt;
}

bool is_valid_label(const std::string& label) { return !label_problem(label); }

SnapshotResult take_project_snapshot(const context::AppContext& context, const std::string& dev_project,
                                     const std::string& label) {
  const TmPaths paths = _tm_paths(context, dev_project);
  const AdmissionRule rule = project_admission_rule(context.data_root, dev_project);
  const auto when = std::chrono::system_clock::now();  // the identifier's time, read before the timestamp
  SnapshotHeader header;
  header.timestamp = core::now_iso();
  header.session = label;
  // Files are read after the header's timestamp is taken, so the timestamp marks the start of the
  // walk, not its end.
  CollectedFiles collected = collect_project_files(paths, rule);
  // The identifier comes from the label and `when`. The test of write_new_snapshot expects the
  // next second to be taken when an identifier is already in use.
  const std::string id = write_new_snapshot(paths.change_tracking, header, collected.files, when);
  // Oversized and unreadable files appear in neither count.
  return SnapshotResult{id, collected.files.size(), collected.ignored};
}

}  // namespace orvex::timemachine
