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

void UploadRecorder::started(const PlanEntry& entry) { progress_file_started(dev_project_, entry.relative); }

void UploadRecorder::uploaded(const PlanEntry& entry, const std::string& listed_as, bool ticked) {
  files_.push_back(listed_as);
  try {
    const std::string hash = entry.sha256.empty() ? file_sha256(entry.local) : entry.sha256;
    manifest_[entry.relative] = Json{{"size", entry.size}, {"sha256", hash}};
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
  whole[destination] = Json{{"updated_at", core::now_iso()}, {"files", manifest_}};
  core::write_json_file(path, whole);
}

}  // namespace orvex::publish
