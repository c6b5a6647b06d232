/*
 * Reads and rewrites a project's gallery record through its copies. find_gallery_copy picks the
 * master copy. edit_gallery reads it, lets the caller's change edit it, stamps last_modified and
 * passes the whole record to write_back_copies.
 */
#include "galleries/gallery_edit.h"

#include "core/times.h"
#include "galleries/photo_ops.h"

namespace orvex::galleries {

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
    // Read errors are rewrapped as GalleryError, so edit callers catch one type.
    // read_master_record lets them through unchanged.
    record = read_gallery_record(*copy);
  } catch (const std::exception& error) {
    throw GalleryError(error.what());
  }
  // An array or a scalar is refused before change runs.
  if (!record.is_object()) throw GalleryError("The gallery data is not a JSON object");
  change(record);
  record["last_modified"] = core::now_iso();
  return write_back_copies(context, dev_project, record);
}

}  // namespace orvex::galleries
