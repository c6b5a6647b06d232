#include "media/gallery_undo.h"

#include <vector>

#include "core/json_io.h"
#include "timemachine/project_snapshot.h"
#include "timemachine/snapshot_store.h"

namespace orvex::media {

namespace {

using Json = core::Json;

constexpr const char* kGalleryFile = "gallery-data.json";

// The copies a project snapshot can hold, in the gallery's search order, as snapshot keys
// (relative to the project folder).
const std::vector<std::string>& kept_copy_keys() {
  static const std::vector<std::string> keys = {"source/dist/gallery-data.json", "source/src/gallery-data.json",
                                                "source/gallery-data.json"};
  return keys;
}

// Every copy in search order: trip, dist, src, source.
std::vector<fs::path> copy_paths(const context::AppContext& context, const std::string& dev_project) {
  std::vector<fs::path> paths = {context.data / (dev_project + "_trip") / kGalleryFile};
  for (const std::string& key : kept_copy_keys()) paths.push_back(context.data / dev_project / key);
  return paths;
}

std::optional<fs::path> first_existing(const std::vector<fs::path>& paths) {
  std::error_code error;
  for (const fs::path& path : paths) {
    if (fs::is_regular_file(path, error)) return path;
  }
  return std::nullopt;
}

// The copy below `source` that the snapshot is to hold the shown record in: the first that
// exists, else the source copy (which generation writes in any case).
std::string kept_key(const context::AppContext& context, const std::string& dev_project) {
  std::error_code error;
  for (const std::string& key : kept_copy_keys()) {
    if (fs::is_regular_file(context.data / dev_project / key, error)) return key;
  }
  return kept_copy_keys().back();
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
  const auto shown_path = first_existing(copy_paths(context, dev_project));
  const fs::path source_dir = context.data / dev_project / "source";
  if (!shown_path || !fs::is_directory(source_dir)) return std::nullopt;
  const std::optional<Json> shown = core::read_json_file(*shown_path);
  const std::string key = kept_key(context, dev_project);
  const fs::path kept_path = context.data / dev_project / key;
  // A record that does not parse is still kept as text by the snapshot; there is nothing to
  // spread or to compare then.
  if (shown && core::read_json_file(kept_path) != shown) core::write_json_file(kept_path, *shown);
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
  if (!timemachine::snapshot_exists(change_tracking, snapshot_id)) throw UndoRefusal(404, "Snapshot not found");
  const Json snapshot = timemachine::_tm_load(change_tracking, snapshot_id);
  std::optional<Json> record;
  for (const std::string& key : kept_copy_keys()) {
    if ((record = snapshot_record(snapshot, key))) break;
  }
  if (!record) throw UndoRefusal(409, "Snapshot " + snapshot_id + " holds no readable gallery record");
  UndoneGeneration done;
  std::error_code error;
  for (const fs::path& path : copy_paths(context, dev_project)) {
    if (!fs::exists(path, error)) continue;
    core::write_json_file(path, *record);
    ++done.copies_written;
  }
  if (record->is_object() && record->contains("photos") && (*record)["photos"].is_array())
    done.photos_count = (*record)["photos"].size();
  return done;
}

}  // namespace orvex::media
