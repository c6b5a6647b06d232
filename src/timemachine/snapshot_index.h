#pragma once
// The index beside a snapshot file: for every member of its `files`, the path, the hash and
// where the text lies in the snapshot file, with the few top-level members a listing shows.
// A comparison reads two indexes and then only the changed files' texts, instead of
// scanning two whole snapshot files (tens of megabytes each).
//
// The index is a cache and the snapshot file stays the only truth. The index records the
// file's identity (device, inode, size, modification and change times); an index that does
// not match the file as it is now, that cannot be read, or that is damaged is ignored, and
// the snapshot file is read in full again (and a fresh index written where the caller may
// write). It lies beside its snapshot as the dot file ".<id>.index", so listings (which
// take only "<id>.json" files that do not begin with a dot) never see it.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/json_io.h"
#include "timemachine/snapshot_doc.h"

namespace orvex::timemachine {

using Json = core::Json;
namespace fs = std::filesystem;

// Which file a snapshot file is right now.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;

  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file itself (a link is not followed); nullopt when it is missing.
std::optional<FileIdentity> file_identity(const fs::path& path);
// The identity of an open file.
std::optional<FileIdentity> descriptor_identity(int descriptor);

struct SnapshotIndex {
  FileIdentity source;     // the snapshot file the rows were taken from
  Json id;                 // the top-level members `id` and `timestamp` (null when missing)
  Json timestamp;
  std::size_t files_count = 0;    // members (or elements) of `files` as written
  std::vector<SnapshotRow> rows;  // sorted by path, one per path
};

// "<dir>/.<stem>.index" for "<dir>/<stem>.json".
fs::path index_file_of(const fs::path& snapshot_file);
// Whether a file name of a change-tracking directory is an index; gives the snapshot's stem.
std::optional<std::string> indexed_stem(const std::string& file_name);

// The index's text and back; nullopt when the text is not a whole index.
std::string index_text(const SnapshotIndex& index);
std::optional<SnapshotIndex> parse_index(std::string_view text);

// The index of `snapshot_file` when one exists, reads and matches `current`; with
// `head_only` its rows are not read (a listing needs the head only).
std::optional<SnapshotIndex> read_index(const fs::path& snapshot_file, const FileIdentity& current,
                                        bool head_only = false);

// Writes the index atomically. An index is only a cache: a failure is not reported.
void write_index(const fs::path& snapshot_file, const SnapshotIndex& index);
// Removes the index of a snapshot file, if any.
void remove_index(const fs::path& snapshot_file);
// Removes every index of the directory whose snapshot file is gone.
void remove_orphan_indexes(const fs::path& change_tracking);

// The index of a parsed snapshot file.
SnapshotIndex index_of_doc(const SnapshotDoc& doc, const FileIdentity& source);

// What the readers of snapshots may do with indexes: trust those that match their files,
// and write new ones (a GET never writes).
struct IndexPolicy {
  bool use_existing = true;
  bool write = true;
};

// Thrown when an index that matched its snapshot file's identity does not fit the file's
// bytes after all (edited in place within the same instant, or a hand-edited index). The
// callers then do their work once more with `use_existing` false.
class StaleSnapshotIndex : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs `work(policy)`; when an index turns out stale, runs it once more, reading the
// snapshot files in full.
template <class Work>
auto with_index_fallback(bool may_write, Work&& work) {
  try {
    return work(IndexPolicy{true, may_write});
  } catch (const StaleSnapshotIndex&) {
    return work(IndexPolicy{false, may_write});
  }
}

}  // namespace orvex::timemachine
