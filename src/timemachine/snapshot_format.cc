/*
 * Builds snapshot files as JSON text by hand, member by member, so that the byte offset and length
 * of each file's quoted content are known while the text is written. snapshot_text emits the
 * header members and then each file through append_file. When rows are asked for, append_file adds
 * one index row per file, and snapshot_text sorts those rows at the end. write_new_snapshot takes
 * the first free identifier, one second at a time from `when`, and writes the text to a dot-named
 * temporary. It moves that temporary in only if the name is still free, then writes the index
 * beside it and sweeps indexes whose snapshot is gone.
 */
#include "timemachine/snapshot_format.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "core/crypto.h"
#include "core/json_io.h"
#include "core/text.h"
#include "core/times.h"
#include "core/json_string.h"
#include "timemachine/snapshot_index.h"
#include "timemachine/text_files.h"

namespace orvex::timemachine {

using core::append_json_string;

// All three derived fields read `content` before the last assignment moves it into the struct;
// moving it earlier would hash and count an emptied string.
TrackedFile tracked_file(std::string key, std::string content) {
  TrackedFile file;
  file.key = std::move(key);
  file.hash = core::md5_hex(content);
  file.size = core::utf8_length(content);
  file.lines = line_count(content);
  file.content = std::move(content);
  return file;
}

namespace {

void append_member(std::string& out, const char* indent, const std::string& name, const std::string& value,
                   bool ensure_ascii) {
  out += indent;
  append_json_string(out, name, ensure_ascii);
  out += ": ";
  append_json_string(out, value, ensure_ascii);
}

void append_file(std::string& out, const TrackedFile& file, bool ensure_ascii, std::vector<SnapshotRow>* rows) {
  out += "    ";
  append_json_string(out, file.key, ensure_ascii);
  out += ": {\n      \"hash\": ";
  append_json_string(out, file.hash, ensure_ascii);
  out += ",\n      \"size\": " + std::to_string(file.size);
  out += ",\n      \"lines\": " + std::to_string(file.lines);
  out += ",\n      \"content\": ";
  // The offset is taken before the opening quote, so a row spans the whole quoted, escaped string;
  // since `out` starts at the file's first byte, with 300 bytes already written and content `ab`
  // the row is offset 300, length 4.
  const std::size_t content_at = out.size();
  append_json_string(out, file.content, ensure_ascii);
  // Rows arrive in write order and may repeat a path; the hash column holds the MD5 with an "s" in
  // front.
  if (rows) rows->push_back({file.key, "s" + file.hash, content_at, out.size() - content_at});
  out += "\n    }";
}

// Sorted by path; of a repeated path the last written counts, as for a reader of the file.
void sort_rows(std::vector<SnapshotRow>& rows) {
  // A stable sort keeps equal paths in write order, so the loop can keep just the last of each
  // run: rows b, a(first), a(second) sort to a(first), a(second), b and leave a(second), b.
  std::stable_sort(rows.begin(), rows.end(), [](const SnapshotRow& a, const SnapshotRow& b) { return a.path < b.path; });
  std::vector<SnapshotRow> unique;
  unique.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i + 1 < rows.size() && rows[i + 1].path == rows[i].path) continue;
    unique.push_back(std::move(rows[i]));
  }
  rows = std::move(unique);
}

}  // namespace

std::string snapshot_text(const SnapshotHeader& header, const std::vector<TrackedFile>& files, bool ensure_ascii,
                          std::vector<SnapshotRow>* rows) {
  // This is a reservation only: each file adds its content, a sixteenth more for escapes, its key
  // and 128 bytes for the field text, so a 1600-byte content with a 20-byte key adds 1848; heavier
  // escaping just grows the string past it.
  std::size_t estimate = 256;
  for (const TrackedFile& file : files) estimate += file.content.size() + file.content.size() / 16 + file.key.size() + 128;
  std::string out;
  out.reserve(estimate);
  out += "{\n";
  append_member(out, "  ", "id", header.id, ensure_ascii);
  out += ",\n";
  append_member(out, "  ", "timestamp", header.timestamp, ensure_ascii);
  out += ",\n";
  append_member(out, "  ", "session", header.session, ensure_ascii);
  out += ",\n  \"files\": {";
  for (std::size_t i = 0; i < files.size(); ++i) {
    out += i == 0 ? "\n" : ",\n";
    append_file(out, files[i], ensure_ascii, rows);
  }
  if (rows) sort_rows(*rows);
  out += files.empty() ? "}" : "\n  }";
  if (header.type) {
    out += ",\n";
    append_member(out, "  ", "type", *header.type, ensure_ascii);
  }
  out += "\n}";
  return out;
}

void write_snapshot(const fs::path& path, const SnapshotHeader& header, const std::vector<TrackedFile>& files,
                    bool ensure_ascii) {
  core::write_text_file(path, snapshot_text(header, files, ensure_ascii));
}

std::string snapshot_id(const std::string& label) {
  return label + "_" + core::stamp();
}

std::string snapshot_id(const std::string& label, std::chrono::system_clock::time_point when) {
  return label + "_" + core::stamp_from(when);
}

namespace {

// Moves `temp` to `target` unless `target` exists; false (and `temp` removed) when it does.
// The check and the move are one step, so not even another process can slip in between.
bool move_unless_taken(const fs::path& temp, const fs::path& target) {
  // With RENAME_NOREPLACE the kernel fails the move with EEXIST when `target` exists, checking and
  // moving in one call.
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  int code = errno;
  // These codes say the call or its flag is unsupported, not that the target exists, so only they
  // fall back to a link.
  if (code == EINVAL || code == ENOSYS || code == ENOTSUP) {
    // A file system without the no-replace rename: a hard link is just as exclusive.
    code = ::link(temp.c_str(), target.c_str()) == 0 ? 0 : errno;
  }
  std::error_code ignored;
  // The temporary is removed on every path past the rename: after a link it is a second name of
  // the target, and after a failure it is a leftover.
  fs::remove(temp, ignored);
  if (code == 0) return true;
  if (code == EEXIST) return false;
  throw fs::filesystem_error("cannot write snapshot", target, std::error_code(code, std::generic_category()));
}

}  // namespace

std::string write_new_snapshot(const fs::path& change_tracking, SnapshotHeader& header,
                               const std::vector<TrackedFile>& files, std::chrono::system_clock::time_point when,
                               bool ensure_ascii) {
  constexpr int kMaxSeconds = 86400;
  for (int second = 0; second < kMaxSeconds; ++second) {
    const std::string id = snapshot_id(header.session, when + std::chrono::seconds(second));
    const fs::path target = change_tracking / (id + ".json");
    std::error_code error;
    // symlink_status counts even a dangling link as taken; this check only skips names known to be
    // used, and the move below decides.
    if (fs::exists(fs::symlink_status(target, error))) continue;
    // Set before the text is built, so the `id` inside the file matches its name.
    header.id = id;
    // Dot files are never listed, so a temporary left by a crash is never taken for a snapshot.
    const fs::path temp = change_tracking / ("." + id + ".new-" + core::random_hex(6));
    // A fresh index per attempt, so rows from a lost attempt do not pile up.
    SnapshotIndex index;
    core::write_text_file(temp, snapshot_text(header, files, ensure_ascii, &index.rows));
    // Another writer took the name between the check and the move; the temporary is already gone,
    // so the loop tries the next second.
    if (!move_unless_taken(temp, target)) continue;
    // The identity comes from the target after the move, because read_index compares it with the
    // file as it is then; if lstat fails, the snapshot stays without an index.
    if (const std::optional<FileIdentity> identity = file_identity(target)) {
      index.source = *identity;
      index.id = header.id;
      index.timestamp = header.timestamp;
      index.files_count = files.size();
      write_index(target, index);
    }
    remove_orphan_indexes(change_tracking);
    return id;
  }
  throw std::runtime_error("no free snapshot identifier for the label " + header.session);
}

}  // namespace orvex::timemachine
