#include "publish/upload_manifest.h"

#include "core/times.h"
#include "publish/progress.h"

namespace orvex::publish {

std::string destination_key(const std::string& protocol, const std::string& username, const std::string& host,
                            int port, const std::string& remote_path) {
  return protocol + "://" + username + "@" + host + ":" + std::to_string(port) + remote_path;
}

Json load_manifest_files(const fs::path& project_dir, const std::string& destination) {
  const auto manifest = core::read_json_file(project_dir / kManifestFileName);
  if (!manifest || !manifest->is_object()) return Json::object();
  const auto section = manifest->find(destination);
  if (section == manifest->end() || !section->is_object()) return Json::object();
  const Json files = section->value("files", Json::object());
  return files.is_object() ? files : Json::object();
}

UploadRecorder::UploadRecorder(std::string dev_project, const Json& manifest_files)
    : dev_project_(std::move(dev_project)) {
  for (const auto& [path, record] : manifest_files.items()) manifest_[path] = record;
}

void UploadRecorder::started(const PlanEntry& entry) { progress_file_started(dev_project_, entry.relative); }

void UploadRecorder::uploaded(const PlanEntry& entry, const std::string& listed_as, bool ticked) {
  files_.push_back(listed_as);
  try {
    const std::string hash = entry.sha256.empty() ? file_sha256(entry.local) : entry.sha256;
    manifest_[entry.relative] = Json{{"size", entry.size}, {"sha256", hash}, {"mtime_ns", entry.mtime_ns}};
  } catch (const std::exception&) {
    manifest_.erase(entry.relative);
  }
  if (!ticked) progress_file_finished(dev_project_);
}

void UploadRecorder::failed(const PlanEntry& entry, bool ticked) {
  manifest_.erase(entry.relative);
  if (!ticked) progress_file_finished(dev_project_);
}

void UploadRecorder::save(const fs::path& project_dir, const std::string& destination) const {
  const fs::path path = project_dir / kManifestFileName;
  auto manifest = core::read_json_file(path);
  Json whole = manifest && manifest->is_object() ? *manifest : Json::object();
  // Appended straight to the object's list: the paths are unique already, and the ordered
  // object's own insert would look each one up first.
  Json files = Json::object();
  auto& entries = static_cast<std::vector<std::pair<const std::string, Json>>&>(files.get_ref<Json::object_t&>());
  for (const auto& [path, record] : manifest_) entries.emplace_back(path, record);
  whole[destination] = Json{{"updated_at", core::now_iso()}, {"files", std::move(files)}};
  core::write_json_file(path, whole);
}

}  // namespace orvex::publish
