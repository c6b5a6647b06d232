/*
 * Works out where a project's gallery data file may sit under the app's data folder, and reads,
 * writes and inspects the record it holds. gallery_copy_paths fixes one search order (trip, dist,
 * src, source). find_gallery_copy returns the first of those paths that exists. write_back_copies
 * walks the same list and overwrites every copy that exists, keeping a CopyWrite for each attempt
 * so that one failed copy does not stop the rest. The remaining helpers describe the record's
 * shape: the empty default record, its photo list, and the test for whether a value counts as
 * given.
 */
#include "galleries/gallery_record.h"

#include <stdexcept>

namespace orvex::galleries {

fs::path trip_copy_path(const context::AppContext& context, const std::string& dev_project) {
  // The trip copy sits in a sibling folder named after the project with "_trip" added, so project
  // "rome" maps to data/rome_trip/gallery-data.json.
  return context.data / (dev_project + "_trip") / kGalleryFileName;
}

fs::path dist_copy_path(const context::AppContext& context, const std::string& dev_project) {
  return context.data / dev_project / "source" / "dist" / kGalleryFileName;
}

fs::path source_copy_path(const context::AppContext& context, const std::string& dev_project) {
  return context.data / dev_project / "source" / kGalleryFileName;
}

std::vector<fs::path> gallery_copy_paths(const context::AppContext& context, const std::string& dev_project) {
  // The order matters because find_gallery_copy returns the first path that exists. The src copy
  // has no helper of its own and is reached only through this list.
  return {trip_copy_path(context, dev_project), dist_copy_path(context, dev_project),
          context.data / dev_project / "source" / "src" / kGalleryFileName, source_copy_path(context, dev_project)};
}

std::optional<fs::path> find_gallery_copy(const context::AppContext& context, const std::string& dev_project) {
  // The error_code overload makes a failed status check count as "not there" instead of throwing.
  // The error itself is never inspected.
  std::error_code error;
  for (const fs::path& path : gallery_copy_paths(context, dev_project)) {
    if (fs::exists(path, error)) return path;
  }
  return std::nullopt;
}

Json read_gallery_record(const fs::path& path) {
  std::string error;
  std::optional<Json> record = core::read_json_file(path, &error);
  // The parser's reason text becomes the exception message, and the route code answers it as a
  // 500.
  if (!record) throw std::runtime_error(error);
  return *record;
}

void write_gallery_record(const fs::path& path, const Json& record) { core::write_json_file(path, record); }

std::vector<CopyWrite> write_back_copies(const context::AppContext& context, const std::string& dev_project,
                                         const Json& record) {
  std::vector<CopyWrite> writes;
  std::error_code error;
  for (const fs::path& path : gallery_copy_paths(context, dev_project)) {
    // Missing copies are not created. When no copy exists, the result is an empty vector.
    if (!fs::exists(path, error)) continue;
    CopyWrite write{path, ""};
    try {
      write_gallery_record(path, record);
    } catch (const std::exception& failure) {
      // The failure is recorded and the loop goes on to the next copy.
      write.error = failure.what();
    }
    writes.push_back(write);
  }
  return writes;
}

Json default_gallery_record() {
  Json trip = Json::object();
  trip["title"] = "";
  trip["subtitle"] = "";
  trip["duration"] = "";
  trip["travelers"] = Json::array();
  trip["overall-point"] = "";
  trip["mapImage"] = "";
  Json record = Json::object();
  record["trip"] = trip;
  record["sub-points"] = Json::array();
  record["photos"] = Json::array();
  record["locations"] = Json::object();
  return record;
}

Json photos_of(const Json& record) {
  if (record.is_object() && record.contains("photos") && record["photos"].is_array()) return record["photos"];
  return Json::array();
}

bool is_given(const Json& value) {
  if (value.is_null()) return false;
  if (value.is_boolean()) return value.get<bool>();
  // Any non-zero number counts as given, negatives included: -0.5 is given, while 0 and 0.0 are
  // not.
  if (value.is_number()) return value.get<double>() != 0;
  // Json::empty() is false for every text, the empty one included.
  if (value.is_string()) return !value.get_ref<const std::string&>().empty();
  if (value.is_array() || value.is_object()) return !value.empty();
  return true;
}

}  // namespace orvex::galleries
