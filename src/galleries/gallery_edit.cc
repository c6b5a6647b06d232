#include "galleries/gallery_edit.h"

#include <algorithm>

#include "core/times.h"
#include "galleries/photo_ops.h"
#include "projects/registry.h"

namespace orvex::galleries {

Json check_gallery_project(const context::AppContext& context, const std::string& dev_project,
                           const std::vector<std::string>& types, const std::string& wrong_type_text) {
  const Json registry = projects::load_project_registry(context);
  const Json records = registry.value("projects", Json::object());
  if (!records.is_object() || !records.contains(dev_project)) throw ProjectRefusal(404, "Project not found");
  const Json& record = records[dev_project];
  const Json type = record.is_object() ? record.value("project_type", Json()) : Json();
  const bool admitted = type.is_string() && std::find(types.begin(), types.end(), type.get<std::string>()) != types.end();
  if (!admitted) throw ProjectRefusal(400, wrong_type_text);
  return record;
}

std::optional<Json> read_master_record(const context::AppContext& context, const std::string& dev_project) {
  std::optional<fs::path> copy = find_gallery_copy(context, dev_project);
  if (!copy) return std::nullopt;
  return read_gallery_record(*copy);
}

std::vector<CopyWrite> edit_gallery(const context::AppContext& context, const std::string& dev_project,
                                    const std::function<void(Json&)>& change) {
  std::optional<fs::path> copy = find_gallery_copy(context, dev_project);
  if (!copy) throw GalleryError("gallery-data.json not found in project");
  Json record;
  try {
    record = read_gallery_record(*copy);
  } catch (const std::exception& error) {
    throw GalleryError(error.what());
  }
  if (!record.is_object()) throw GalleryError("The gallery data is not a JSON object");
  change(record);
  record["last_modified"] = core::now_iso();
  return write_back_copies(context, dev_project, record);
}

}  // namespace orvex::galleries
