#pragma once
// A snapshot read through its index: the paths and hashes come from the index, a file's
// text from its slice of the snapshot file, which is opened on the first text asked for
// and read only there. Gives the same answers as SnapshotDoc over the whole file.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "timemachine/snapshot_index.h"

namespace orvex::timemachine {

class IndexedSnapshot {
 public:
  IndexedSnapshot() = default;
  IndexedSnapshot(fs::path file, SnapshotIndex index) : file_(std::move(file)), index_(std::move(index)) {}

  const SnapshotIndex& index() const { return index_; }
  const std::vector<SnapshotRow>& rows() const { return index_.rows; }

  std::vector<std::string> paths() const;
  bool has(const std::string& path) const;
  // As SnapshotDoc::hash: "" when the path or its hash is missing.
  std::string hash(const std::string& path) const;
  // The entry's text; "" when the path or a string content is missing. Throws
  // StaleSnapshotIndex when the file is no longer the one indexed or its bytes at the
  // indexed place are not one JSON string.
  std::string content(const std::string& path) const;
  std::string content(const SnapshotRow& row) const;
  // Opens the snapshot file for the texts (same errors as content); afterwards content
  // may be called from several threads at once.
  void open_texts() const;

 private:
  const SnapshotRow* find(const std::string& path) const;

  fs::path file_;
  SnapshotIndex index_;
  mutable std::shared_ptr<const int> descriptor_;  // the open snapshot file, closed with the last copy
};

// Parses the snapshot file in full and gives its index; writes the index beside it when
// `write` and the file did not change while it was read. Nullopt (and *error) when the
// file cannot be read or parsed.
std::optional<SnapshotIndex> index_by_parsing(const fs::path& file, bool write, std::string* error = nullptr);

// The snapshot `snapshot_id` of the directory through its index (read, or made by parsing
// the file when missing, stale or damaged, or when the policy ignores indexes). Throws
// http::HttpError 404 "Snapshot not found" when its file does not exist and 500 when it
// cannot be read or parsed.
IndexedSnapshot load_indexed_snapshot(const fs::path& change_tracking, const std::string& snapshot_id,
                                      const IndexPolicy& policy);

}  // namespace orvex::timemachine
