#include "timemachine/snapshot_doc.h"

#include "timemachine/text_files.h"

namespace orvex::timemachine {

bool SnapshotDoc::parse(std::string text, std::string* error) {
  files_.clear();
  return json_.parse(std::move(text), error) && index_files(error);
}

bool SnapshotDoc::parse_file(const std::filesystem::path& path, std::string* error) {
  files_.clear();
  std::optional<MappedFile> file = MappedFile::open(path, error);
  if (!file) return false;
  auto owner = std::make_shared<const MappedFile>(std::move(*file));
  const std::string_view text = owner->view();
  return json_.parse(text, std::move(owner), error) && index_files(error);
}

bool SnapshotDoc::index_files(std::string* error) {
  if (json_.kind(RawJson::kRoot) != RawKind::kObject) {
    if (error) *error = "the snapshot is not a JSON object";
    return false;
  }
  const std::optional<std::size_t> files = json_.find(RawJson::kRoot, "files");
  if (!files) return true;
  for (const auto& [key, value] : json_.members(*files)) {
    files_[json_.string_value(key)] = value;  // a repeated key: the last one counts
  }
  return true;
}

Json SnapshotDoc::member(const std::string& name) const {
  const std::optional<std::size_t> node = json_.find(RawJson::kRoot, name);
  return node ? json_.to_json(*node) : Json();
}

std::string SnapshotDoc::string_member(const std::string& name, const std::string& fallback) const {
  const std::optional<std::size_t> node = json_.find(RawJson::kRoot, name);
  if (!node || json_.kind(*node) != RawKind::kString) return fallback;
  return json_.string_value(*node);
}

std::size_t SnapshotDoc::files_count() const {
  const std::optional<std::size_t> files = json_.find(RawJson::kRoot, "files");
  return files ? json_.size(*files) : 0;
}

std::vector<std::string> SnapshotDoc::paths() const {
  std::vector<std::string> out;
  out.reserve(files_.size());
  for (const auto& [path, node] : files_) out.push_back(path);
  return out;
}

std::string SnapshotDoc::hash(const std::string& path) const {
  const auto entry = files_.find(path);
  if (entry == files_.end()) return "";
  const std::optional<std::size_t> node = json_.find(entry->second, "hash");
  if (!node) return "";
  if (json_.kind(*node) == RawKind::kString) return "s" + json_.string_value(*node);
  return "r" + std::string(json_.raw(*node));
}

std::string SnapshotDoc::content(const std::string& path) const {
  const auto entry = files_.find(path);
  if (entry == files_.end()) return "";
  const std::optional<std::size_t> node = json_.find(entry->second, "content");
  if (!node || json_.kind(*node) != RawKind::kString) return "";
  return json_.string_value(*node);
}

}  // namespace orvex::timemachine
