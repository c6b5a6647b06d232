#pragma once
// What changed between the last two snapshots of a change-tracking directory.
#include <filesystem>
#include <string>
#include <vector>

#include "core/diff/unified_diff.h"
#include "core/json_io.h"
#include "timemachine/indexed_snapshot.h"
#include "timemachine/snapshot_doc.h"

namespace orvex::timemachine {

using Json = core::Json;
namespace fs = std::filesystem;

// The newest snapshot ("after") and the one before it, read through their indexes.
struct LastTwo {
  std::string before_id;
  std::string after_id;
  IndexedSnapshot before;
  IndexedSnapshot after;
};

// Refusal 400 "Need at least two snapshots"; HttpError 404 when a listed snapshot's
// file is not named after its identifier.
LastTwo load_last_two(const fs::path& change_tracking, const IndexPolicy& policy = {});

// One modified file with its line-change counts (unified diff, 3 lines of context).
struct FileChange {
  std::string path;
  core::diff::LineChangeCounts counts;
};

struct Comparison {
  std::vector<std::string> added;     // paths only in "after", sorted by code point
  std::vector<std::string> removed;   // paths only in "before"
  std::vector<std::string> modified;  // paths in both with different hashes
  std::vector<FileChange> details;    // one per modified path, same order
};

// Over two whole parsed files, and over two indexes (which reads only the texts of the
// modified files); both give the same answer for the same two files.
Comparison compare_snapshots(const SnapshotDoc& before, const SnapshotDoc& after);
Comparison compare_snapshots(const IndexedSnapshot& before, const IndexedSnapshot& after);

// {success, before, after, added, removed, modified, modified_details}.
Json comparison_json(const LastTwo& last_two, const Comparison& comparison);

}  // namespace orvex::timemachine
