/*
 * Holds the storage layer for a change-tracking directory: locating snapshot and milestone files,
 * deciding which names are snapshots, ignore-pattern matching, listing and loading. Every path
 * from a snapshot id passes through is_snapshot_file_name, by way of snapshot_exists or the
 * directory scan. Listing reads each file's index when the policy allows and one is found, and
 * parses the rest two at a time. It keeps whole parsed indexes only for the newest `keep_newest`
 * entries and sorts everything newest first. Loading goes through existing_snapshot, so a missing
 * or invalid id gives HTTP 404 before any read.
 */
#include "timemachine/snapshot_store.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "core/text.h"
#include "core/wildcard.h"
#include "http/http_error.h"
#include "projects/project_config.h"
#include "timemachine/indexed_snapshot.h"
#include "timemachine/text_files.h"

namespace orvex::timemachine {

TmPaths _tm_paths(const context::AppContext& context, const std::string& dev_project) {
  const projects::ProjectPaths paths = projects::get_project_paths(context, dev_project);
  TmPaths out{paths.project_dir, paths.source_dir, paths.project_dir / "change_tracking"};
  std::error_code error;
  // The directory is created only inside an existing project, so an unknown project name leaves
  // the disk untouched; errors are swallowed through the error code.
  if (fs::is_directory(out.project_dir, error)) fs::create_directories(out.change_tracking, error);
  return out;
}

const std::vector<std::string>& default_ignore_patterns() {
  static const std::vector<std::string> patterns = {
      "change_tracking/", "*/change_tracking/", "backup/", "*/backup/", "backup_history.json",
      "node_modules/", "dist/", "build/", ".next/", "__pycache__/", ".DS_Store", "keys/", "*/keys/",
      "tokens/", "*/tokens/", ".orvex/security/", "*.log", "*.tmp", "*.temp"};
  return patterns;
}

std::vector<std::string> _load_snapshot_ignore_patterns(const fs::path& data_root) {
  const fs::path file = data_root / ".snapshotignore";
  std::error_code exists_error;
  if (!fs::exists(file, exists_error)) return default_ignore_patterns();
  std::string error;
  std::optional<std::string> text = core::read_text_file(file, &error);
  // Text that is not valid UTF-8 is treated like an unreadable file and falls back to the defaults
  // with a warning.
  if (text && !core::is_valid_utf8(*text)) {
    text.reset();
    error = "the file is not valid UTF-8";
  }
  if (!text) {
    std::cout << "Warning: Could not read .snapshotignore: " << error << std::endl;
    return default_ignore_patterns();
  }
  std::vector<std::string> patterns;
  for (const std::string& line : core::split(*text, '\n')) {
    std::string pattern = core::trim(line);
    if (!pattern.empty() && pattern[0] != '#') patterns.push_back(std::move(pattern));
  }
  // A file holding only blanks and comments also falls back to the defaults, so an ignore file
  // cannot switch all ignoring off.
  return patterns.empty() ? default_ignore_patterns() : patterns;
}

namespace {

bool matches_pattern(const std::string& relative, const std::string& pattern) {
  if (core::wildcard_match(pattern, relative)) return true;
  if (core::ends_with(pattern, "/")) {
    const std::string_view bare(pattern.data(), pattern.size() - 1);
    if (core::starts_with(relative, pattern) || relative == bare) return true;
  }
  if (core::starts_with(pattern, "*/")) {
    const std::string rest = pattern.substr(2);
    std::string rest_dir = rest;
    while (!rest_dir.empty() && rest_dir.back() == '/') rest_dir.pop_back();
    const std::vector<std::string> parts = core::split(relative, '/');
    if (core::wildcard_match(rest, parts.back())) return true;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      if (core::wildcard_match(rest_dir, parts[i])) return true;
    }
  }
  return false;
}

}  // namespace

bool should_ignore_relative(const std::string& relative, const std::vector<std::string>& patterns) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& pattern) { return matches_pattern(relative, pattern); });
}

bool _should_ignore_path(const fs::path& file, const fs::path& base, const std::vector<std::string>& patterns) {
  // Both paths are normalised lexically, without touching the disk, before taking the relative
  // path.
  const fs::path relative = file.lexically_normal().lexically_relative(base.lexically_normal());
  // The base itself and anything outside it are never ignored.
  if (relative.empty() || *relative.begin() == "..") return false;
  return should_ignore_relative(relative.generic_string(), patterns);
}

fs::path _tm_snapshot_file(const fs::path& change_tracking, const std::string& snapshot_id) {
  return change_tracking / (snapshot_id + ".json");
}

fs::path _tm_milestones_file(const fs::path& change_tracking) {
  return change_tracking / "MILESTONES.json";
}

bool is_snapshot_file_name(const std::string& name) {
  if (!core::ends_with(name, ".json")) return false;
  const std::string stem = name.substr(0, name.size() - 5);
  // The string_view is built with length 3 so the NUL is part of the searched set; a std::string
  // literal would stop at it.
  return !stem.empty() && stem[0] != '.' && stem != "MILESTONES" && !core::starts_with(stem, "REPORT_") &&
         stem.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

bool is_valid_snapshot_id(const std::string& snapshot_id) { return is_snapshot_file_name(snapshot_id + ".json"); }

bool snapshot_exists(const fs::path& change_tracking, const std::string& snapshot_id) {
  if (!is_valid_snapshot_id(snapshot_id)) return false;
  std::error_code error;
  // symlink_status makes a symbolic link named like a snapshot count as absent instead of
  // following it.
  return fs::is_regular_file(fs::symlink_status(_tm_snapshot_file(change_tracking, snapshot_id), error));
}

Json _tm_load_milestones(const fs::path& change_tracking) {
  std::optional<Json> records = core::read_json_file(_tm_milestones_file(change_tracking));
  return records && records->is_array() ? *records : Json::array();
}

void _tm_save_milestones(const fs::path& change_tracking, const Json& records) {
  std::error_code error;
  // A missing directory skips the write, so milestones are never saved for a store that was not
  // created.
  if (!fs::is_directory(change_tracking, error)) return;
  try {
    core::write_json_file(_tm_milestones_file(change_tracking), records);
  } catch (const std::exception&) {
    // The milestone file is advisory; a failed write shows up as an unmarked snapshot.
  }
}

std::set<std::string> _tm_milestone_ids(const fs::path& change_tracking) {
  std::set<std::string> ids;
  for (const Json& record : _tm_load_milestones(change_tracking)) {
    if (!record.is_object()) continue;
    const auto id = record.find("id");
    // Only non-empty string ids count; malformed records are ignored here but kept in the file by
    // the callers that rewrite it.
    if (id != record.end() && id->is_string() && !id->get<std::string>().empty()) ids.insert(id->get<std::string>());
  }
  return ids;
}

namespace {

std::vector<fs::path> json_files(const fs::path& change_tracking) {
  std::vector<fs::path> files;
  std::error_code error;
  // A scan error ends the loop quietly, so the result holds whatever was read before it.
  for (fs::directory_iterator it(change_tracking, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // Dot files are the atomic writer's temporaries, never snapshots.
    if (!is_snapshot_file_name(name)) continue;
    std::error_code type_error;
    if (fs::is_regular_file(it->symlink_status(type_error))) files.push_back(it->path());
  }
  // Sorting by file name gives each file a stable position, later used as `order` to break ties
  // between equal timestamps.
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    return a.filename().string() < b.filename().string();
  });
  return files;
}

}  // namespace

namespace {

ListedSnapshot listed(const fs::path& file, std::size_t order, const SnapshotIndex& index) {
  ListedSnapshot item;
  // A missing id in the index falls back to the file name without ".json", and a missing timestamp
  // to "".
  item.summary["id"] = index.id.is_null() ? Json(file.stem().string()) : index.id;
  item.summary["timestamp"] = index.timestamp.is_null() ? Json("") : index.timestamp;
  item.summary["files_count"] = index.files_count;
  item.sort_key = index.timestamp.is_string() ? index.timestamp.get<std::string>() : "";
  item.order = order;
  item.file = file;
  return item;
}

// The listing's order: newest first; on equal times the earlier file name first.
bool listed_before(const ListedSnapshot& a, const ListedSnapshot& b) {
  const int order = a.sort_key.compare(b.sort_key);
  // Timestamps compare as text, so later ISO stamps come first; entries with a non-text stamp
  // share the key "" and sort last.
  return order > 0 || (order == 0 && a.order < b.order);
}

// Keeps the indexes of the entries that rank among the first `keep` of the final order,
// drops the others.
void keep_only_newest(std::vector<ListedSnapshot>& items, std::size_t keep) {
  // Entries listed from an index head carry no index and are skipped, but they still count in the
  // ranks below. With keep 0 the loop never runs, rank stays 0 and every index is dropped.
  for (ListedSnapshot& item : items) {
    if (!item.index) continue;
    std::size_t rank = 0;
    // Counting stops at `keep`, since only whether the rank reaches it matters.
    for (std::size_t k = 0; k < items.size() && rank < keep; ++k) {
      if (listed_before(items[k], item)) ++rank;
    }
    if (rank >= keep) item.index.reset();
  }
}

// Parses the files without a usable index, two at a time (one on a helper thread): they
// are large and independent, and a comparison of the newest two then reads them side by side.
void list_by_parsing(const std::vector<fs::path>& files, const std::vector<std::size_t>& unindexed,
                     std::size_t keep_newest, bool write, std::vector<ListedSnapshot>& items) {
  for (std::size_t i = 0; i < unindexed.size(); i += 2) {
    std::optional<SnapshotIndex> first, second;
    std::thread helper;
    if (i + 1 < unindexed.size()) {
      // The helper writes only `second`, and it is joined before `second` is read, so the two
      // parses share no state.
      helper = std::thread([&] { second = index_by_parsing(files[unindexed[i + 1]], write); });
    }
    first = index_by_parsing(files[unindexed[i]], write);
    if (helper.joinable()) helper.join();
    for (std::size_t k = 0; k < 2 && i + k < unindexed.size(); ++k) {
      std::optional<SnapshotIndex>& index = k == 0 ? first : second;
      // A file that fails to parse yields no index and is left out of the listing.
      if (!index) continue;
      const std::size_t order = unindexed[i + k];
      items.push_back(listed(files[order], order, *index));
      items.back().index = std::move(index);
    }
    // Pruning after each pair holds at most `keep_newest` whole indexes plus the current pair. A
    // rank only grows as entries arrive, so an index dropped here is never needed again.
    keep_only_newest(items, keep_newest);
  }
}

}  // namespace

std::vector<ListedSnapshot> list_snapshot_files(const fs::path& change_tracking, std::size_t keep_newest,
                                                const IndexPolicy& policy) {
  std::vector<ListedSnapshot> items;
  const std::vector<fs::path> files = json_files(change_tracking);
  std::vector<std::size_t> unindexed;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::optional<FileIdentity> identity = file_identity(files[i]);
    std::optional<SnapshotIndex> head;
    // An index is looked up only when the policy allows existing ones and the file's identity
    // could be read; otherwise the file is parsed.
    if (identity && policy.use_existing) head = read_index(files[i], *identity, true);
    if (head) items.push_back(listed(files[i], i, *head));
    else unindexed.push_back(i);
  }
  list_by_parsing(files, unindexed, keep_newest, policy.write, items);
  // Clears leftover indexes only under a writing policy, keeping read-only listings free of side
  // effects.
  if (policy.write) remove_orphan_indexes(change_tracking);
  std::sort(items.begin(), items.end(), listed_before);
  return items;
}

Json _tm_list_snapshots(const fs::path& change_tracking, const IndexPolicy& policy) {
  Json out = Json::array();
  // Asks for no kept indexes, since only the summaries are returned.
  for (ListedSnapshot& item : list_snapshot_files(change_tracking, 0, policy)) out.push_back(std::move(item.summary));
  return out;
}

namespace {

fs::path existing_snapshot(const fs::path& change_tracking, const std::string& snapshot_id) {
  // Throws http::HttpError 404 here for an invalid id or a missing or non-regular file, before any
  // read.
  if (!snapshot_exists(change_tracking, snapshot_id)) throw http::HttpError(404, "Snapshot not found");
  return _tm_snapshot_file(change_tracking, snapshot_id);
}

}  // namespace

Json _tm_load(const fs::path& change_tracking, const std::string& snapshot_id) {
  std::string error;
  std::optional<std::string> text = core::read_text_file(existing_snapshot(change_tracking, snapshot_id), &error);
  // Read and parse failures are thrown as std::runtime_error, with the snapshot id and the reason
  // in the message.
  if (!text) throw std::runtime_error("Could not read snapshot " + snapshot_id + ": " + error);
  std::optional<Json> value = core::parse_json(*text, &error);
  if (!value) throw std::runtime_error("Could not parse snapshot " + snapshot_id + ": " + error);
  return std::move(*value);
}

SnapshotDoc load_snapshot_doc(const fs::path& change_tracking, const std::string& snapshot_id) {
  SnapshotDoc doc;
  std::string error;
  if (!doc.parse_file(existing_snapshot(change_tracking, snapshot_id), &error)) {
    throw std::runtime_error("Could not read snapshot " + snapshot_id + ": " + error);
  }
  return doc;
}

}  // namespace orvex::timemachine
