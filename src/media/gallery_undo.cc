#include "media/gallery_undo.h"

#include <vector>

#include "core/json_io.h"
#include "galleries/gallery_record.h"
#include "timemachine/project_snapshot.h"
#include "timemachine/snapshot_store.h"

namespace orvex::media {

namespace {

using Json = core::Json;

// The copies a project snapshot can hold (those below the project folder), in the gallery's
// search order, as snapshot keys (relative to the project folder).
std::vector<std::string> kept_copy_keys(const context::AppContext& context, const std::string& dev_project) {
  const fs::path project = context.data / dev_project;
  std::vector<std::string> keys;
  for (const fs::path& path : galleries::gallery_copy_paths(context, dev_project)) {
    const fs::path key = path.lexically_relative(project);
    if (!key.empty() && *key.begin() != "..") keys.push_back(key.generic_string());
  }
  return keys;
}

// The copy below `source` that the snapshot is to hold the shown record in: the first that
// exists, else the source copy (which generation writes in any case).
std::string kept_key(const context::AppContext& context, const std::string& dev_project) {
  const std::vector<std::string> keys = kept_copy_keys(context, dev_project);
  std::error_code error;
  for (const std::string& key : keys) {
    if (fs::is_regular_file(context.data / dev_project / key, error)) return key;
  }
  return keys.back();
}

std::optional<Json> snapshot_record(const Json& snapshot, const std::string& key) {
  if (!snapshot.contains("files") || !snapshot["files"].is_object() || !snapshot["files"].contains(key))
    return std::nullopt;
  const Json& entry = snapshot["files"][key];
  if (!entry.is_object() || !entry.contains("content") || !entry["content"].is_string()) return std::nullopt;
  return core::parse_json(entry["content"].get<std::string>());
}

}  // namespace

std::optional<std::string> keep_gallery_for_undo(const context::AppContext& context,
                                                 const std::string& dev_project) {
  const auto shown_path = galleries::find_gallery_copy(context, dev_project);
  const fs::path source_dir = context.data / dev_project / "source";
  if (!shown_path || !fs::is_directory(source_dir)) return std::nullopt;
  const std::optional<Json> shown = core::read_json_file(*shown_path);
  const std::string key = kept_key(context, dev_project);
  const fs::path kept_path = context.data / dev_project / key;
  // A record that does not parse is still kept as text by the snapshot; there is nothing to
  // spread or to compare then. When the shown copy is the kept one, it holds the record already.
  if (shown && kept_path != *shown_path && core::read_json_file(kept_path) != shown) {
    galleries::write_gallery_record(kept_path, *shown);
  }
  const std::string id = timemachine::take_project_snapshot(context, dev_project, kBeforeGalleryLabel).id;
  if (!shown) return id;
  const Json snapshot = timemachine::_tm_load(timemachine::_tm_paths(context, dev_project).change_tracking, id);
  if (snapshot_record(snapshot, key) != shown) {
    throw std::runtime_error(
        "The time machine could not keep the current gallery (its gallery-data.json is larger than 1 MB or "
        "left out by .snapshotignore), so it was not replaced.");
  }
  return id;
}

UndoneGeneration undo_gallery_generation(const context::AppContext& context, const std::string& dev_project,
                                         const std::string& snapshot_id) {
  const fs::path change_tracking = timemachine::_tm_paths(context, dev_project).change_tracking;
  if (!timemachine::snapshot_exists(change_tracking, snapshot_id)) throw http::Refusal(404, "Snapshot not found");
  const Json snapshot = timemachine::_tm_load(change_tracking, snapshot_id);
  std::optional<Json> record;
  for (const std::string& key : kept_copy_keys(context, dev_project)) {
    if ((record = snapshot_record(snapshot, key))) break;
  }
  if (!record) throw http::Refusal(409, "Snapshot " + snapshot_id + " holds no readable gallery record");
  UndoneGeneration done;
  for (const galleries::CopyWrite& write : galleries::write_back_copies(context, dev_project, *record)) {
    if (!write.error.empty()) throw std::runtime_error(write.error);
    ++done.copies_written;
  }
  done.photos_count = galleries::photos_of(*record).size();
  return done;
}

}  // namespace orvex::media
