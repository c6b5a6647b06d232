/*
 * Takes a single "created" snapshot of a new project's source files when the tester flag in
 * DATA_ROOT/.micro-dot is true. The flag is read once, in the constructor. on_project_created asks
 * the caller's operations for the project's paths and picks an unused snapshot id. It then gathers
 * the tracked text files below the source folder into entries keyed by their path from the project
 * folder, and writes them as one JSON file in the change-tracking folder.
 */
#include "tester/beta_tester_hooks.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <optional>

#include "core/json_io.h"
#include "core/times.h"
#include "core/utf8.h"

namespace orvex::tester {

namespace {

using Json = core::Json;

// Files larger than this many bytes are left out. A file of exactly this size is kept.
constexpr std::uintmax_t kMaxSnapshotBytes = 1048576;

bool has_tracked_extension(const fs::path& file) {
  static const std::vector<std::string> extensions = {".ts",  ".tsx", ".js",  ".jsx",  ".md",
                                                      ".py",  ".css", ".txt", ".html", ".json"};
  std::string extension = file.extension().string();
  // The extension is lower-cased before comparing, so "app.CSS" is tracked.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const std::string& wanted : extensions) {
    if (extension == wanted) return true;
  }
  return false;
}

std::size_t line_count(const std::string& text) {
  // Counting starts at one, so "" gives 1 and "a\nb\n" gives 3: a trailing newline counts as
  // starting a new line.
  std::size_t lines = 1;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  return lines;
}

// The source files of the project in name order; links are not followed, so nothing from
// outside the project can slip in.
std::vector<fs::path> source_files(const fs::path& source_dir) {
  std::vector<fs::path> files;
  std::error_code error;
  fs::recursive_directory_iterator it(source_dir, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // Links to files and links to folders are both skipped, and the iterator's default options do
    // not descend into linked folders.
    if (it->is_symlink(error)) continue;
    if (it->is_regular_file(error)) files.push_back(it->path());
  }
  // The sort gives the name order the snapshot entries are built in.
  std::sort(files.begin(), files.end());
  return files;
}

Json snapshot_files(const ProjectTmPaths& paths, const SnapshotOperations& ops) {
  const std::vector<std::string> patterns = ops.load_snapshot_ignore_patterns();
  Json files = Json::object();
  for (const fs::path& file : source_files(paths.source_dir)) {
    // The ignore test gets the project folder as its base, not the source folder, so patterns are
    // judged from the project's top.
    if (!has_tracked_extension(file) || ops.should_ignore_path(file, paths.project_dir, patterns)) continue;
    std::error_code error;
    // When the size cannot be read, the error check drops the file.
    if (fs::file_size(file, error) > kMaxSnapshotBytes || error) continue;
    std::optional<std::string> bytes = core::read_text_file(file);
    if (!bytes) continue;
    const std::string content = core::utf8_drop_invalid(*bytes);
    Json entry = Json::object();
    // The hash and the two counts are computed on the cleaned text, so they describe exactly the
    // content that is stored.
    entry["hash"] = ops.md5_hex(content);
    // The size is in characters, not bytes: "<p>café</p>\n" has 13 bytes but size 12.
    entry["size"] = core::utf8_length(content);
    entry["lines"] = line_count(content);
    entry["content"] = content;
    // Keys keep the source folder's name, for example "source/index.html".
    files[file.lexically_relative(paths.project_dir).generic_string()] = std::move(entry);
  }
  return files;
}

// "created_<time>", or the next free second when a snapshot of that name exists.
std::string free_snapshot_id(const ProjectTmPaths& paths, const SnapshotOperations& ops) {
  auto when = std::chrono::system_clock::now();
  for (;;) {
    const std::string id = "created_" + core::stamp_from(when);
    std::error_code error;
    // An existing snapshot file pushes the time on by one second, and the check repeats until a
    // free name is found.
    if (!fs::exists(ops.tm_snapshot_file(paths.change_tracking, id), error)) return id;
    when += std::chrono::seconds(1);
  }
}

}  // namespace

bool read_tester_flag(const fs::path& data_root) {
  try {
    // Any parse or read failure throws or yields nothing. Both paths end in false.
    std::optional<Json> state = core::read_json_file(data_root / ".micro-dot");
    if (!state || !state->is_object()) return false;
    auto it = state->find("tester_mode");
    // Only a JSON boolean true turns the flag on, so the string "true" leaves it off.
    return it != state->end() && it->is_boolean() && it->get<bool>();
  } catch (const std::exception&) {
    return false;
  }
}

BetaTesterHooks::BetaTesterHooks(fs::path data_root)
    : data_root_(std::move(data_root)), tester_mode_(read_tester_flag(data_root_)) {}

void BetaTesterHooks::on_project_created(const std::string& dev_project, const SnapshotOperations& ops) const {
  if (!tester_mode_) return;
  try {
    // This line is printed before the project folder is checked, so it also appears when nothing
    // is written.
    std::cout << "\n🧪 Tester mode: Auto-creating initial snapshot for " << dev_project << std::endl;
    const ProjectTmPaths paths = ops.tm_paths(dev_project);
    std::error_code error;
    // A missing project folder ends the call silently, with no snapshot and no error line.
    if (!fs::is_directory(paths.project_dir, error)) return;
    Json snapshot = Json::object();
    snapshot["id"] = free_snapshot_id(paths, ops);
    snapshot["timestamp"] = core::now_iso();
    snapshot["session"] = "created";
    snapshot["files"] = snapshot_files(paths, ops);
    fs::create_directories(paths.change_tracking);
    core::write_json_file(ops.tm_snapshot_file(paths.change_tracking, snapshot["id"]), snapshot,
                          core::JsonWriteOptions{true, std::nullopt});
    std::cout << "   ✅ Project snapshot: " << snapshot["id"].get<std::string>() << " (" << snapshot["files"].size()
              << " files)" << std::endl;
  } catch (const std::exception& failure) {
    std::cout << "   ⚠️  Could not create project snapshot: " << failure.what() << std::endl;
  }
}

// The object reads the flag when it is made here, so later changes to .micro-dot do not affect it.
std::shared_ptr<BetaTesterHooks> init_beta_tester(const fs::path& data_root) {
  auto hooks = std::make_shared<BetaTesterHooks>(data_root);
  std::cout << "🧪 Beta tester module loaded" << std::endl;
  return hooks;
}

}  // namespace orvex::tester
