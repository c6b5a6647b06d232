/*
 * Gives a snapshot's paths and hashes from its index, and a file's text by reading only that
 * entry's byte slice of the snapshot file. The index is read from disk when the policy allows and
 * one matches the file; otherwise it is built by parsing the whole file. Lookups do a binary
 * search over the index rows by path. The file is opened once, on the first text asked for, and
 * checked against the identity recorded in the index. The descriptor is shared among copies.
 */
#include "timemachine/indexed_snapshot.h"

#include <fcntl.h>
#include <simdjson.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "http/http_error.h"
#include "timemachine/ondemand_json.h"
#include "timemachine/snapshot_store.h"

namespace orvex::timemachine {

namespace {

// Reads `length` bytes at `offset`; false when the file holds fewer.
bool read_at(int descriptor, std::uint64_t offset, char* out, std::size_t length) {
  // pread may return fewer bytes than asked, so the loop goes on until all are read; EINTR is
  // retried, and end of file (0) or any other error means failure.
  while (length > 0) {
    const ssize_t got = ::pread(descriptor, out, length, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    offset += static_cast<std::uint64_t>(got);
    length -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

const SnapshotRow* IndexedSnapshot::find(const std::string& path) const {
  // lower_bound needs the rows sorted by path; a row is returned only when its path matches
  // exactly.
  const auto row = std::lower_bound(index_.rows.begin(), index_.rows.end(), path,
                                    [](const SnapshotRow& item, const std::string& key) { return item.path < key; });
  return row != index_.rows.end() && row->path == path ? &*row : nullptr;
}

std::vector<std::string> IndexedSnapshot::paths() const {
  std::vector<std::string> out;
  out.reserve(index_.rows.size());
  for (const SnapshotRow& row : index_.rows) out.push_back(row.path);
  return out;
}

bool IndexedSnapshot::has(const std::string& path) const { return find(path) != nullptr; }

std::string IndexedSnapshot::hash(const std::string& path) const {
  const SnapshotRow* row = find(path);
  return row ? row->hash : "";
}

std::string IndexedSnapshot::content(const std::string& path) const {
  const SnapshotRow* row = find(path);
  return row ? content(*row) : "";
}

void IndexedSnapshot::open_texts() const {
  // Once a descriptor is set, later calls return at once.
  if (descriptor_) return;
  const int descriptor = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (descriptor < 0) throw StaleSnapshotIndex("cannot open " + file_.string());
  // The deleter closes the descriptor when the last IndexedSnapshot copy holding it goes away; if
  // the check below throws, it closes here.
  std::shared_ptr<const int> opened(new int(descriptor), [](const int* fd) {
    ::close(*fd);
    delete fd;
  });
  // The identity of the opened descriptor must equal the one recorded when indexing, so a file
  // replaced after indexing is not read at the old offsets.
  if (descriptor_identity(descriptor) != std::optional<FileIdentity>(index_.source)) {
    throw StaleSnapshotIndex("the snapshot file changed since it was indexed: " + file_.string());
  }
  descriptor_ = std::move(opened);
}

std::string IndexedSnapshot::content(const SnapshotRow& row) const {
  // An empty slice returns "" without opening the file.
  if (row.length == 0) return "";
  open_texts();
  // Checked against the size recorded in the index, before any read.
  if (row.offset + row.length > index_.source.size) throw StaleSnapshotIndex("an index row lies past its file's end");
  // The decoder reads ahead: the padding after the token is part of the buffer.
  std::string bytes(static_cast<std::size_t>(row.length) + simdjson::SIMDJSON_PADDING, '\0');
  const std::size_t length = static_cast<std::size_t>(row.length);
  std::string text;
  if (!read_at(*descriptor_, row.offset, bytes.data(), length) ||
      !decode_unchecked_token(std::string_view(bytes.data(), length), bytes.data() + bytes.size(), text)) {
    throw StaleSnapshotIndex("the indexed text of " + row.path + " is not a string in " + file_.string());
  }
  return text;
}

std::optional<SnapshotIndex> index_by_parsing(const fs::path& file, bool write, std::string* error) {
  const std::optional<FileIdentity> before = file_identity(file);
  if (!before) {
    if (error) *error = "cannot read " + file.string();
    return std::nullopt;
  }
  SnapshotDoc doc;
  if (!doc.parse_file(file, error)) return std::nullopt;
  SnapshotIndex index = index_of_doc(doc, *before);
  // A file replaced or rewritten while it was read keeps no index: the next reader parses it.
  if (write && file_identity(file) == before) write_index(file, index);
  return index;
}

IndexedSnapshot load_indexed_snapshot(const fs::path& change_tracking, const std::string& snapshot_id,
                                      const IndexPolicy& policy) {
  if (!snapshot_exists(change_tracking, snapshot_id)) throw http::HttpError(404, "Snapshot not found");
  const fs::path file = _tm_snapshot_file(change_tracking, snapshot_id);
  // A stored index is tried only when the policy allows it; when there is none, the code falls
  // through to a full parse.
  if (policy.use_existing) {
    if (const std::optional<FileIdentity> identity = file_identity(file)) {
      if (std::optional<SnapshotIndex> index = read_index(file, *identity)) return IndexedSnapshot(file, std::move(*index));
    }
  }
  std::string error;
  std::optional<SnapshotIndex> index = index_by_parsing(file, policy.write, &error);
  // A file that cannot be read or parsed gives a runtime_error carrying the parser's message.
  if (!index) throw std::runtime_error("Could not read snapshot " + snapshot_id + ": " + error);
  return IndexedSnapshot(file, std::move(*index));
}

}  // namespace orvex::timemachine
