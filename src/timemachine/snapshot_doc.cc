/*
 * Reads a snapshot JSON document with simdjson's on-demand API into a heap-held Parsed. The
 * top-level members other than `files` become Json, and each `files` entry shrinks to a comparable
 * hash string and a view of its raw content token. The document's bytes, a padded copy or a padded
 * memory mapping, stay alive in Parsed because those views point into them; a file text is decoded
 * only when content asks for it. parse and parse_file each fill a fresh Parsed through
 * read_document and drop it on failure, so after a failed parse every accessor answers its empty
 * value.
 */
#include "timemachine/snapshot_doc.h"

#include <map>
#include <simdjson.h>

#include "core/mapped_file.h"
#include "timemachine/ondemand_json.h"

namespace orvex::timemachine {

using core::MappedFile;
using simdjson::error_code;
using simdjson::SUCCESS;

namespace {

// One `files` entry, reduced to what a comparison needs.
struct Entry {
  std::string hash;            // comparable text, "" when missing
  std::string_view content;    // the raw string token, empty when missing or not a string
};

}  // namespace

// The document's bytes stay here (mapped or copied): the entries point into them. It lives
// on the heap, so a SnapshotDoc moves without invalidating anything.
struct SnapshotDoc::Parsed {
  // Set only by parse_file; parse fills `text` instead.
  std::optional<MappedFile> mapped;
  simdjson::padded_string text;
  const char* begin = nullptr;         // the first byte of the document's text
  // Passed to decode_string_token as the limit that decoding may read up to.
  const char* readable_end = nullptr;  // end of the bytes, padding included
  std::map<std::string, Json> members;  // the top level but `files`, the last of a name
  std::map<std::string, Entry> files;  // path -> its entry, the last of a path
  std::size_t files_count = 0;         // members (or elements) of `files` as written
};

namespace {

// `hash` and `content` of one entry, the last of each counting; anything else in it is
// only checked.
error_code read_entry(ondemand::value value, Entry& entry) {
  // An entry that is not an object is only validated by check_value and leaves the entry empty.
  ondemand::object fields;
  if (value.get_object().get(fields) != SUCCESS) return check_value(value, 2);
  for (auto field : fields) {
    std::string_view key;
    ondemand::value member;
    if (const error_code e = field.unescaped_key().get(key)) return e;
    if (const error_code e = field.value().get(member)) return e;
    ondemand::json_type type;
    if (const error_code e = member.type().get(type)) return e;
    // A string hash is stored with prefix "s" and any other hash as "r" plus its JSON text, so a
    // string "7" gives "s7" and the number 7 gives "r7", and the two never compare equal.
    if (key == "hash" && type == ondemand::json_type::string) {
      std::string_view text;
      std::string_view token;
      if (const error_code e = string_token(member, token)) return e;
      if (const error_code e = member.get_string().get(text)) return e;
      entry.hash.assign("s").append(text);
    } else if (key == "hash") {
      Json other;
      if (const error_code e = to_json(member, other, 3)) return e;
      entry.hash.assign("r").append(other.dump());
    } else if (key == "content") {
      // A repeated `content` is cleared first, so a later non-string content leaves it empty
      // instead of keeping the earlier token.
      entry.content = {};
      if (type == ondemand::json_type::string) {
        // Only the raw token's position is stored here; it is decoded later, if at all.
        if (const error_code e = string_token(member, entry.content)) return e;
      } else if (const error_code e = check_value(member, 3)) {
        return e;
      }
    } else if (const error_code e = check_value(member, 3)) {
      return e;
    }
  }
  return SUCCESS;
}

error_code read_files(ondemand::value value, SnapshotDoc::Parsed& parsed) {
  // A repeated `files` key starts over, so only the last one counts.
  parsed.files.clear();
  parsed.files_count = 0;
  ondemand::json_type type;
  if (const error_code e = value.type().get(type)) return e;
  // When `files` is an array, its elements are only validated and counted: files_count grows but
  // paths stays empty.
  if (type == ondemand::json_type::array) {
    ondemand::array elements;
    if (const error_code e = value.get_array().get(elements)) return e;
    for (auto element : elements) {
      ondemand::value item;
      if (const error_code e = element.get(item)) return e;
      if (const error_code e = check_value(item, 2)) return e;
      ++parsed.files_count;
    }
    return SUCCESS;
  }
  // A scalar `files` is validated and counts 0.
  if (type != ondemand::json_type::object) return check_value(value, 1);
  ondemand::object entries;
  if (const error_code e = value.get_object().get(entries)) return e;
  for (auto field : entries) {
    std::string_view path;
    ondemand::value item;
    if (const error_code e = field.unescaped_key().get(path)) return e;
    if (const error_code e = field.value().get(item)) return e;
    Entry entry;
    if (const error_code e = read_entry(item, entry)) return e;
    // A repeated path overwrites the earlier entry, while files_count still counts both. For
    // example, "x/1.js" twice plus "y" gives 3 counted but 2 paths.
    parsed.files[std::string(path)] = std::move(entry);
    ++parsed.files_count;
  }
  return SUCCESS;
}

bool read_document(SnapshotDoc::Parsed& parsed, const simdjson::padded_string_view& view, std::string* error) {
  auto fail = [&](const std::string& reason) {
    if (error) *error = reason;
    return false;
  };
  ondemand::parser parser;
  ondemand::document doc;
  // simdjson needs the padded view, so both the copy and the mapping carry SIMDJSON_PADDING extra
  // bytes.
  if (const error_code e = parser.iterate(view).get(doc)) return fail(simdjson::error_message(e));
  ondemand::json_type type;
  if (const error_code e = doc.type().get(type)) return fail(simdjson::error_message(e));
  if (type != ondemand::json_type::object) return fail("the snapshot is not a JSON object");
  ondemand::object root;
  if (const error_code e = doc.get_object().get(root)) return fail(simdjson::error_message(e));
  for (auto field : root) {
    std::string_view key;
    ondemand::value value;
    error_code e = field.unescaped_key().get(key);
    if (!e) e = field.value().get(value);
    if (!e && key == "files") e = read_files(value, parsed);
    // Every other top-level key is converted to Json into `members`; a repeated key overwrites, so
    // the last one wins.
    if (!e && key != "files") e = to_json(value, parsed.members[std::string(key)], 1);
    // The first error ends the parse with simdjson's message for it.
    if (e) return fail(simdjson::error_message(e));
  }
  // Past the root object the parser must stand at the end of the text.
  const char* rest = nullptr;
  // current_location succeeds only when bytes are left after the root object, and those bytes are
  // reported as trailing content.
  if (doc.current_location().get(rest) == SUCCESS) return fail(simdjson::error_message(simdjson::TRAILING_CONTENT));
  return true;
}

}  // namespace

SnapshotDoc::SnapshotDoc() = default;
SnapshotDoc::~SnapshotDoc() = default;
SnapshotDoc::SnapshotDoc(SnapshotDoc&&) noexcept = default;
SnapshotDoc& SnapshotDoc::operator=(SnapshotDoc&&) noexcept = default;

bool SnapshotDoc::parse(std::string text, std::string* error) {
  // Each call builds a fresh Parsed, so parsing again drops the previous document and every view
  // into it.
  parsed_ = std::make_unique<Parsed>();
  parsed_->text = simdjson::padded_string(text);
  parsed_->begin = parsed_->text.data();
  // readable_end includes the padding that padded_string adds after the text.
  parsed_->readable_end = parsed_->text.data() + parsed_->text.size() + simdjson::SIMDJSON_PADDING;
  const bool ok = read_document(*parsed_, parsed_->text, error);
  if (!ok) parsed_.reset();
  return ok;
}

bool SnapshotDoc::parse_file(const std::filesystem::path& path, std::string* error) {
  // The file is mapped with SIMDJSON_PADDING readable bytes after its end, which the padded view
  // below relies on.
  std::optional<MappedFile> mapped = MappedFile::open(path, simdjson::SIMDJSON_PADDING);
  if (!mapped) {
    if (error) *error = "cannot read " + path.string();
    return false;
  }
  parsed_ = std::make_unique<Parsed>();
  parsed_->mapped = std::move(mapped);
  const char* bytes = reinterpret_cast<const char*>(parsed_->mapped->data());
  const std::size_t size = parsed_->mapped->size();
  parsed_->begin = bytes;
  parsed_->readable_end = bytes + size + simdjson::SIMDJSON_PADDING;
  const bool ok = read_document(*parsed_, simdjson::padded_string_view(bytes, size, size + simdjson::SIMDJSON_PADDING),
                                error);
  // On failure the mapping is released and the document answers as empty.
  if (!ok) parsed_.reset();
  return ok;
}

Json SnapshotDoc::member(const std::string& name) const {
  if (!parsed_) return Json();
  const auto found = parsed_->members.find(name);
  // The stored Json is returned by value, so callers cannot change the document.
  return found == parsed_->members.end() ? Json() : found->second;
}

std::string SnapshotDoc::string_member(const std::string& name, const std::string& fallback) const {
  const Json value = member(name);
  return value.is_string() ? value.get<std::string>() : fallback;
}

std::size_t SnapshotDoc::files_count() const { return parsed_ ? parsed_->files_count : 0; }

std::vector<std::string> SnapshotDoc::paths() const {
  std::vector<std::string> out;
  if (!parsed_) return out;
  out.reserve(parsed_->files.size());
  for (const auto& [path, entry] : parsed_->files) out.push_back(path);
  return out;
}

bool SnapshotDoc::has(const std::string& path) const { return parsed_ && parsed_->files.count(path) != 0; }

std::string SnapshotDoc::hash(const std::string& path) const {
  if (!parsed_) return "";
  const auto entry = parsed_->files.find(path);
  return entry == parsed_->files.end() ? "" : entry->second.hash;
}

std::string SnapshotDoc::content(const std::string& path) const {
  if (!parsed_) return "";
  const auto entry = parsed_->files.find(path);
  // A string token includes its quotes, so an empty view means the content is missing or not a
  // string.
  if (entry == parsed_->files.end() || entry->second.content.empty()) return "";
  // The text is decoded on every call; nothing is cached.
  return decode_string_token(entry->second.content, parsed_->readable_end);
}

std::vector<SnapshotRow> SnapshotDoc::rows() const {
  std::vector<SnapshotRow> out;
  if (!parsed_) return out;
  out.reserve(parsed_->files.size());
  for (const auto& [path, entry] : parsed_->files) {
    SnapshotRow row{path, entry.hash, 0, 0};
    if (!entry.content.empty()) {
      // The offset is counted from `begin`. For parse_file that is the file's first byte, so the
      // offset is a position within the file itself.
      row.offset = static_cast<std::uint64_t>(entry.content.data() - parsed_->begin);
      row.length = entry.content.size();
    }
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace orvex::timemachine
