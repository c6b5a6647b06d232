#include "timemachine/snapshot_doc.h"

#include <map>
#include <simdjson.h>

#include "core/mapped_file.h"

namespace orvex::timemachine {

namespace dom = simdjson::dom;
using core::MappedFile;

// The parser owns the document the elements point into; it lives on the heap so that a
// SnapshotDoc can move without invalidating them.
struct SnapshotDoc::Parsed {
  dom::parser parser;
  dom::object root;
  std::map<std::string, dom::element> files;  // path -> its entry
};

namespace {

// The value of the last member named `key` (the one a JSON parser keeps), if any.
std::optional<dom::element> last_member(dom::object object, std::string_view key) {
  std::optional<dom::element> found;
  for (dom::key_value_pair field : object) {
    if (field.key == key) found = field.value;
  }
  return found;
}

std::optional<dom::element> member_of(dom::element value, std::string_view key) {
  dom::object object;
  if (value.get(object) != simdjson::SUCCESS) return std::nullopt;
  return last_member(object, key);
}

std::optional<std::string> string_of(const std::optional<dom::element>& value) {
  std::string_view text;
  if (!value || value->get(text) != simdjson::SUCCESS) return std::nullopt;
  return std::string(text);
}

bool index_snapshot(SnapshotDoc::Parsed& parsed, dom::element root, std::string* error) {
  if (root.get(parsed.root) != simdjson::SUCCESS) {
    if (error) *error = "the snapshot is not a JSON object";
    return false;
  }
  const std::optional<dom::element> files = last_member(parsed.root, "files");
  dom::object entries;
  if (!files || files->get(entries) != simdjson::SUCCESS) return true;
  for (dom::key_value_pair field : entries) {
    parsed.files[std::string(field.key)] = field.value;  // a repeated key: the last one counts
  }
  return true;
}

bool finish(SnapshotDoc::Parsed& parsed, simdjson::simdjson_result<dom::element> result, std::string* error) {
  dom::element root;
  if (const simdjson::error_code code = result.get(root); code != simdjson::SUCCESS) {
    if (error) *error = simdjson::error_message(code);
    return false;
  }
  return index_snapshot(parsed, root, error);
}

}  // namespace

SnapshotDoc::SnapshotDoc() = default;
SnapshotDoc::~SnapshotDoc() = default;
SnapshotDoc::SnapshotDoc(SnapshotDoc&&) noexcept = default;
SnapshotDoc& SnapshotDoc::operator=(SnapshotDoc&&) noexcept = default;

bool SnapshotDoc::parse(std::string text, std::string* error) {
  parsed_ = std::make_unique<Parsed>();
  const bool ok = finish(*parsed_, parsed_->parser.parse(text), error);
  if (!ok) parsed_.reset();
  return ok;
}

bool SnapshotDoc::parse_file(const std::filesystem::path& path, std::string* error) {
  const std::optional<MappedFile> mapped = MappedFile::open(path, simdjson::SIMDJSON_PADDING);
  if (!mapped) {
    if (error) *error = "cannot read " + path.string();
    return false;
  }
  parsed_ = std::make_unique<Parsed>();
  // The parser copies what it keeps, so the mapping may go once it is done.
  const bool ok = finish(*parsed_, parsed_->parser.parse(mapped->data(), mapped->size(), false), error);
  if (!ok) parsed_.reset();
  return ok;
}

Json SnapshotDoc::member(const std::string& name) const {
  if (!parsed_) return Json();
  const std::optional<dom::element> value = last_member(parsed_->root, name);
  if (!value) return Json();
  if (const std::optional<std::string> text = string_of(value)) return Json(*text);
  return Json::parse(simdjson::to_string(*value));
}

std::string SnapshotDoc::string_member(const std::string& name, const std::string& fallback) const {
  if (!parsed_) return fallback;
  return string_of(last_member(parsed_->root, name)).value_or(fallback);
}

std::size_t SnapshotDoc::files_count() const {
  if (!parsed_) return 0;
  const std::optional<dom::element> files = last_member(parsed_->root, "files");
  if (!files) return 0;
  dom::object object;
  if (files->get(object) == simdjson::SUCCESS) return object.size();
  dom::array array;
  return files->get(array) == simdjson::SUCCESS ? array.size() : 0;
}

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
  if (entry == parsed_->files.end()) return "";
  const std::optional<dom::element> value = member_of(entry->second, "hash");
  if (!value) return "";
  if (const std::optional<std::string> text = string_of(value)) return "s" + *text;
  return "r" + simdjson::to_string(*value);
}

std::string SnapshotDoc::content(const std::string& path) const {
  if (!parsed_) return "";
  const auto entry = parsed_->files.find(path);
  if (entry == parsed_->files.end()) return "";
  return string_of(member_of(entry->second, "content")).value_or("");
}

}  // namespace orvex::timemachine
