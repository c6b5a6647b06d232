// Reading the gallery, reordering photos, changing photo fields and sub-points, and the
// whole-record save.
#include <iostream>

#include "core/times.h"
#include "galleries/gallery_edit.h"
#include "galleries/photo_ops.h"
#include "galleries/route_support.h"
#include "galleries/routes.h"
#include "projects/project_config.h"

namespace orvex::galleries {

namespace {

using http::Reply;

// A copy that cannot be read answers 500 with what happened.
Json master_or_fail(const context::AppContext& context, const std::string& dev_project) {
  try {
    std::optional<Json> record = read_master_record(context, dev_project);
    // No record comes back as null, which the callers below treat as "no copy".
    return record ? *record : Json();
  } catch (const std::exception& error) {
    // Any failure while reading is answered as a 500 carrying the exception's message.
    throw http::Refusal(500, error.what());
  }
}

Reply get_photos(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  require_project(context, dev_project);
  // Null has no photo list, so a project without a record answers {"photos":[],"total":0}.
  const Json photos = photos_of(master_or_fail(context, dev_project));
  return Reply::json(Json{{"photos", photos}, {"total", photos.size()}});
}

Reply get_data(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  require_project(context, dev_project);
  const Json record = master_or_fail(context, dev_project);
  // Null means no copy exists, and the empty default record is answered instead.
  return Reply::json(record.is_null() ? default_gallery_record() : record);
}

Reply put_reorder(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  require_project(context, dev_project);
  const Json body = edit_body(request);
  Json order = Json::array();
  // "photo_order" wins over "photos". With neither, the order is empty, which reorder_photos
  // accepts only when the gallery has no photos.
  if (body.is_object() && body.contains("photo_order")) order = body["photo_order"];
  else if (body.is_object() && body.contains("photos")) order = body["photos"];
  std::size_t total = 0;
  edit_gallery(context, dev_project, [&](Json& record) {
    reorder_photos(record, order);
    // The total is read inside the edit, after the reorder has succeeded.
    total = record["photos"].size();
  });
  return Reply::json(Json{{"success", true}, {"total", total}});
}

Reply put_update(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  require_project(context, dev_project);
  const Json body = edit_body(request);
  const Json updates = require_object_body(body).value("updates", Json());
  // Null, [] and {} all count as empty and answer success with no change. Any other non-list, such
  // as "x" or 5, is refused, because empty() is false for texts and numbers.
  if (!updates.is_array() || updates.empty()) {
    if (updates.is_null() || updates.empty()) {
      return Reply::json(Json{{"success", true}, {"message", "No updates provided"}});
    }
    throw http::Refusal(kEditRefused, "updates must be a list");
  }
  int count = 0;
  // The count is the number of updates that found a photo by filename.
  edit_gallery(context, dev_project, [&](Json& record) { count = update_photo_fields(record, updates); });
  return Reply::json(Json{{"success", true}, {"updated_count", count}});
}

std::string required_filename(const Json& body) {
  const Json filename = body.is_object() ? body.value("filename", Json()) : Json();
  // A missing, non-text or empty filename is refused before any edit is made.
  if (!filename.is_string() || filename.get<std::string>().empty()) throw http::Refusal(kEditRefused, "Filename is required");
  return filename.get<std::string>();
}

void print_writes(const std::vector<CopyWrite>& writes, const std::string& saved_line) {
  for (const CopyWrite& write : writes) {
    if (write.error.empty()) std::cout << saved_line << write.path.string() << std::endl;
    else std::cout << " Failed to save to " << write.path.string() << ": " << write.error << std::endl;
  }
}

Reply put_sub_points(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  require_project(context, dev_project);
  const Json body = edit_body(request);
  const std::string filename = required_filename(body);
  // The sub-points default to an empty list. A value that is not a list still replaces the photo's
  // sub-points, but it is counted as 0.
  const Json points = body.value("sub-points", Json::array());
  const std::size_t count = points.is_array() ? points.size() : 0;
  const auto writes = edit_gallery(context, dev_project, [&](Json& record) {
    replace_photo_sub_points(record, filename, points);
    std::cout << " Updated sub-points for " << filename << ": " << count << " locations" << std::endl;
  });
  // Each copy the edit wrote is printed as saved, or as failed with its reason.
  print_writes(writes, " Saved to: ");
  return Reply::json(
      Json{{"success", true}, {"message", "Updated " + std::to_string(count) + " sub-points for " + filename}});
}

// The pages send the whole record; it replaces the trip and dist copies as it comes. A
// failure is written to the project's log before it is answered (500, success false).
void save_record(context::AppContext& context, const std::string& dev_project, const http::Request& request) {
  std::string error;
  std::optional<Json> record = core::parse_json(request.body(), &error);
  // A body that is not JSON throws here, and post_save logs it before the failure is answered.
  if (!record) throw std::runtime_error(error);
  std::error_code missing;
  // Only the trip copy, if its folder exists, and the dist copy, if source/dist exists, are
  // written. When neither folder exists nothing is written and success is still answered.
  if (fs::is_directory(context.data / (dev_project + "_trip"), missing)) {
    write_gallery_record(trip_copy_path(context, dev_project), *record);
    // Each log line follows its own write. A write that throws leaves no "saved" line.
    projects::log_message(context, dev_project, " Gallery data saved to _trip");
  }
  if (fs::is_directory(context.data / dev_project / "source" / "dist", missing)) {
    write_gallery_record(dist_copy_path(context, dev_project), *record);
    projects::log_message(context, dev_project, " Gallery data saved to source");
  }
}

Reply post_save(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  try {
    save_record(context, dev_project, request);
  } catch (const std::exception& error) {
    projects::log_message(context, dev_project, std::string(" Error saving gallery data: ") + error.what(), "error");
    // The exception is rethrown after logging, so the route's failure handler forms the answer.
    throw;
  }
  return Reply::json(Json{{"success", true}, {"message", "Gallery data saved successfully"}, {"timestamp", core::now_iso()}});
}

}  // namespace

void register_photo_routes(http::Router& router, context::AppContext& context) {
  // Reads answer in the kDetail form and edits in the kSuccessError form. The three PUT routes use
  // edit_failure(), while the save uses a default http::OnFailure().
  http::RouteGroup reads(router, http::AnswerForm::kDetail);
  reads.get("/api/gallery/{dev_project}/photos", [&context](http::Request& r) { return get_photos(context, r); });
  reads.get("/api/gallery/{dev_project}/data", [&context](http::Request& r) { return get_data(context, r); });
  http::RouteGroup edits(router, http::AnswerForm::kSuccessError);
  edits.put("/api/gallery/{dev_project}/photos/reorder", [&context](http::Request& r) { return put_reorder(context, r); },
            edit_failure());
  edits.put("/api/gallery/{dev_project}/photos/update", [&context](http::Request& r) { return put_update(context, r); },
            edit_failure());
  edits.put("/api/gallery/{dev_project}/photos/update-subpoints",
            [&context](http::Request& r) { return put_sub_points(context, r); }, edit_failure());
  edits.post("/api/gallery/{dev_project}/save", [&context](http::Request& r) { return post_save(context, r); },
             http::OnFailure());
}

}  // namespace orvex::galleries
