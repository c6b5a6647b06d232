/*
 * Defines the line-based text of a snapshot index and reads and writes it beside its snapshot
 * file. index_text writes a head and then one length-prefixed row per path, ending with an end
 * line. The head holds the magic, the file's identity, the files and rows counts, and a
 * size-prefixed JSON object of `id` and `timestamp`. parse_index reads this back through a Cursor
 * that refuses any deviation. read_index accepts an index only when its recorded identity equals
 * the caller's current identity of the snapshot file, taken by file_identity or
 * descriptor_identity from lstat or fstat. The remaining functions name, write, remove and sweep
 * the dot files and build an index from a parsed document.
 */
#include "timemachine/snapshot_index.h"

#include <sys/stat.h>

#include <charconv>
#include <fstream>

#include "core/text.h"

namespace orvex::timemachine {

namespace {

// First line of every index; a later layout gets another number, so an old index reads as
// damaged and is rebuilt.
constexpr std::string_view kMagic = "orvex snapshot index 1\n";
// This is the last line of every index, so a text cut anywhere before it is refused.
constexpr std::string_view kEnd = "end\n";
constexpr std::string_view kSuffix = ".index";

std::int64_t nanoseconds(const struct timespec& when) {
  return static_cast<std::int64_t>(when.tv_sec) * 1000000000 + when.tv_nsec;
}

void append_number(std::string& out, std::uint64_t value, char after) {
  out += std::to_string(value);
  out += after;
}

// Reads the index's text front to back; every step fails on anything unexpected.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  bool literal(std::string_view expected) {
    if (text_.substr(0, expected.size()) != expected) return false;
    text_.remove_prefix(expected.size());
    return true;
  }

  // A decimal number followed by `after`.
  template <class Number>
  bool number(Number& value, char after) {
    // from_chars takes no spaces and, for unsigned types, no sign; the number must be followed by
    // `after` and must not end the text. The digits and `after` are consumed, so "12 34" read with
    // ' ' gives 12 and leaves "34".
    const auto [end, error] = std::from_chars(text_.data(), text_.data() + text_.size(), value);
    if (error != std::errc() || end == text_.data() || end == text_.data() + text_.size() || *end != after) return false;
    text_.remove_prefix(static_cast<std::size_t>(end - text_.data()) + 1);
    return true;
  }

  // Takes raw bytes by count, which may hold line feeds, so paths and the members object are read
  // by length, never by line.
  bool bytes(std::size_t count, std::string& out) {
    if (count > text_.size()) return false;
    out.assign(text_.substr(0, count));
    text_.remove_prefix(count);
    return true;
  }

  bool at_end() const { return text_.empty(); }

 private:
  std::string_view text_;
};

// The head: magic, identity, counts and the members object. Leaves `rows_count` to read.
bool parse_head(Cursor& in, SnapshotIndex& index, std::size_t& rows_count) {
  FileIdentity& source = index.source;
  std::size_t members_size = 0;
  // The fields are read in the order index_text writes them: the magic; five identity numbers; the
  // files count and rows count; the members object's byte length.
  if (!in.literal(kMagic) || !in.number(source.device, ' ') || !in.number(source.inode, ' ') ||
      !in.number(source.size, ' ') || !in.number(source.modified_ns, ' ') || !in.number(source.changed_ns, '\n') ||
      !in.number(index.files_count, ' ') || !in.number(rows_count, '\n') || !in.number(members_size, '\n')) {
    return false;
  }
  std::string members_text;
  if (!in.bytes(members_size, members_text) || !in.literal("\n")) return false;
  // Parsed without exceptions, so text that is not JSON yields a value that is no object and is
  // refused below; exactly the two written members must be present.
  const Json members = Json::parse(members_text, nullptr, false);
  if (!members.is_object() || members.size() != 2 || !members.contains("id") || !members.contains("timestamp")) {
    return false;
  }
  index.id = members["id"];
  index.timestamp = members["timestamp"];
  return true;
}

bool parse_rows(Cursor& in, std::size_t rows_count, std::vector<SnapshotRow>& rows) {
  rows.clear();
  rows.reserve(rows_count);
  for (std::size_t i = 0; i < rows_count; ++i) {
    SnapshotRow row;
    std::size_t path_size = 0, hash_size = 0;
    if (!in.number(path_size, ' ') || !in.number(hash_size, ' ') || !in.number(row.offset, ' ') ||
        !in.number(row.length, '\n') || !in.bytes(path_size, row.path) || !in.bytes(hash_size, row.hash) ||
        !in.literal("\n")) {
      return false;
    }
    // Rows are written sorted and unique; anything else is not an index of ours.
    if (!rows.empty() && !(rows.back().path < row.path)) return false;
    // A row has offset and length both zero or both non-zero, and their sum must not exceed the
    // largest 64-bit unsigned value.
    if ((row.length == 0) != (row.offset == 0) || row.offset > std::uint64_t(-1) - row.length) return false;
    rows.push_back(std::move(row));
  }
  return true;
}

}  // namespace

namespace {

FileIdentity identity_of(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                      static_cast<std::uint64_t>(st.st_size), nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

}  // namespace

std::optional<FileIdentity> file_identity(const fs::path& path) {
  struct stat st;
  // lstat describes a link itself, so a snapshot name that is a link gets the link's identity.
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return identity_of(st);
}

std::optional<FileIdentity> descriptor_identity(int descriptor) {
  struct stat st;
  if (::fstat(descriptor, &st) != 0) return std::nullopt;
  return identity_of(st);
}

fs::path index_file_of(const fs::path& snapshot_file) {
  // stem drops only the last extension, so "d/a.b.json" gives "d/.a.b.index".
  return snapshot_file.parent_path() / ("." + snapshot_file.stem().string() + std::string(kSuffix));
}

std::optional<std::string> indexed_stem(const std::string& file_name) {
  // The name needs a leading dot, the suffix and at least one character between: ".index" (6
  // bytes, not more than 7) is refused, and ".x.json.index" gives "x.json".
  if (file_name.size() <= 1 + kSuffix.size() || file_name[0] != '.' || !core::ends_with(file_name, kSuffix)) {
    return std::nullopt;
  }
  return file_name.substr(1, file_name.size() - 1 - kSuffix.size());
}

std::string index_text(const SnapshotIndex& index) {
  std::string out(kMagic);
  const FileIdentity& source = index.source;
  append_number(out, source.device, ' ');
  append_number(out, source.inode, ' ');
  append_number(out, source.size, ' ');
  out += std::to_string(source.modified_ns) + ' ' + std::to_string(source.changed_ns) + '\n';
  append_number(out, index.files_count, ' ');
  append_number(out, index.rows.size(), '\n');
  Json members = Json::object();
  members["id"] = index.id;
  members["timestamp"] = index.timestamp;
  const std::string members_text = members.dump(-1, ' ', false, Json::error_handler_t::strict);
  append_number(out, members_text.size(), '\n');
  out += members_text + '\n';
  // Rows go out in stored order, and parse_index refuses any that are not strictly sorted, so
  // callers must pass rows as sort_rows leaves them.
  for (const SnapshotRow& row : index.rows) {
    append_number(out, row.path.size(), ' ');
    append_number(out, row.hash.size(), ' ');
    append_number(out, row.offset, ' ');
    append_number(out, row.length, '\n');
    out += row.path;
    out += row.hash;
    out += '\n';
  }
  out += kEnd;
  return out;
}

std::optional<SnapshotIndex> parse_index(std::string_view text) {
  Cursor in(text);
  SnapshotIndex index;
  std::size_t rows_count = 0;
  if (!parse_head(in, index, rows_count) || !parse_rows(in, rows_count, index.rows)) return std::nullopt;
  // A whole index ends with the end line and nothing after it; one extra byte makes it invalid.
  if (!in.literal(kEnd) || !in.at_end()) return std::nullopt;
  return index;
}

std::optional<SnapshotIndex> read_index(const fs::path& snapshot_file, const FileIdentity& current, bool head_only) {
  const fs::path file = index_file_of(snapshot_file);
  std::string text;
  if (!head_only) {
    std::optional<std::string> whole = core::read_text_file(file);
    if (!whole) return std::nullopt;
    text = std::move(*whole);
  } else {
    // Reads only the head, so a listing does not load every row of a large index.
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    // Magic, identity, counts and the size of the members object take four lines; the
    // members object (and its line feed) is read by that size.
    std::string line;
    for (int i = 0; i < 4; ++i) {
      if (!std::getline(in, line)) return std::nullopt;
      text += line + '\n';
    }
    std::size_t members_size = 0;
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), members_size);
    // The size must be bare digits filling the line and at most 1 MiB, which bounds the buffer
    // allocated next; the extra byte of that buffer is the line feed after the object.
    if (error != std::errc() || end != line.data() + line.size() || members_size > (1u << 20)) return std::nullopt;
    std::string members(members_size + 1, '\0');
    if (!in.read(members.data(), static_cast<std::streamsize>(members.size()))) return std::nullopt;
    text += members;
  }
  std::optional<SnapshotIndex> index;
  if (head_only) {
    Cursor cursor(text);
    SnapshotIndex head;
    std::size_t rows_count = 0;
    if (parse_head(cursor, head, rows_count) && cursor.at_end()) index = std::move(head);
  } else {
    index = parse_index(text);
  }
  // Any difference in device, inode, size or either time, as after the file is rewritten, rejects
  // the index.
  if (!index || !(index->source == current)) return std::nullopt;
  return index;
}

void write_index(const fs::path& snapshot_file, const SnapshotIndex& index) {
  try {
    core::write_text_file(index_file_of(snapshot_file), index_text(index));
  } catch (const std::exception&) {
    // Without its index a snapshot is read in full, as before; nothing is lost.
  }
}

void remove_index(const fs::path& snapshot_file) {
  std::error_code ignored;
  fs::remove(index_file_of(snapshot_file), ignored);
}

void remove_orphan_indexes(const fs::path& change_tracking) {
  std::error_code error;
  for (fs::directory_iterator it(change_tracking, error), end; !error && it != end; it.increment(error)) {
    const std::optional<std::string> stem = indexed_stem(it->path().filename().string());
    if (!stem) continue;
    std::error_code status_error;
    // An index stays while its "<stem>.json" exists in any form, even as a dangling link.
    if (fs::exists(fs::symlink_status(change_tracking / (*stem + ".json"), status_error))) continue;
    std::error_code ignored;
    fs::remove(it->path(), ignored);
  }
}

SnapshotIndex index_of_doc(const SnapshotDoc& doc, const FileIdentity& source) {
  SnapshotIndex index;
  index.source = source;
  index.id = doc.member("id");
  index.timestamp = doc.member("timestamp");
  index.files_count = doc.files_count();
  index.rows = doc.rows();
  return index;
}

}  // namespace orvex::timemachine
