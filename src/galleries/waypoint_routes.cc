// Waypoints of a photo, the trip, metadata and locations, and the two gallery lists.
#include <iostream>

#include "galleries/gallery_edit.h"
#include "galleries/gallery_lists.h"
#include "galleries/photo_ops.h"
#include "galleries/route_support.h"
#include "galleries/routes.h"

namespace orvex::galleries {

namespace {

using http::Reply;

// A failed edit is written to the console before it is answered; a refused request is not.
Reply put_waypoints(context::AppContext& context, const http::Request& request) {
  // The project check comes before the body is read. For a non-gallery project, the test sees a
  // 400 answer with a detail member instead of a failed edit.
  const std::string& dev_project = request.name_param("dev_project");
  require_project(context, dev_project);
  // A body that is not JSON is refused. The test shows it answered as a failed edit with nothing
  // written to the console.
  const Json body = edit_body(request);
  const Json filename = body.is_object() ? body.value("filename", Json()) : Json();
  // A missing, non-text or empty filename is refused, and refusals are not logged.
  if (!filename.is_string() || filename.get<std::string>().empty()) {
    throw http::Refusal(kEditRefused, "Filename is required");
  }
  const std::string name = filename.get<std::string>();
  // Whatever "waypoints" holds goes to replace_photo_sub_points. The count reported in the reply
  // is 0 when that value is not a list.
  const Json points = body.value("waypoints", Json::array());
  const std::size_t count = points.is_array() ? points.size() : 0;
  // edit_gallery runs the change on the record and returns one CopyWrite per copy it wrote. A
  // failure inside the edit, such as an unknown photo, reaches the logged failure handler of this
  // route.
  const auto writes = edit_gallery(context, dev_project, [&](Json& record) {
    replace_photo_sub_points(record, name, points);
    std::cout << " Saved " << count << " waypoints for " << name << std::endl;
  });
  // Each copy is reported on its own line, so one failed copy does not hide the copies that were
  // saved.
  for (const CopyWrite& write : writes) {
    if (write.error.empty()) std::cout << " Waypoints saved to: " << write.path.string() << std::endl;
    else std::cout << " Failed to save to " << write.path.string() << ": " << write.error << std::endl;
  }
  return Reply::json(Json{{"success", true}, {"message", "Saved " + std::to_string(count) + " waypoints for " + name}});
}

// Every failure, the project's check aside, is written to the console and answered as a
// failed edit.
Reply get_waypoints(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  const std::string& filename = request.param("filename");
  require_project(context, dev_project);
  // A project without a master record fails the same way as an unknown photo: it is logged and
  // answered as a failed edit.
  std::optional<Json> record = read_master_record(context, dev_project);
  if (!record) throw GalleryError("gallery-data.json not found in project");
  const Json& photo = find_photo(*record, filename);
  // A photo with no "sub-points" answers an empty list.
  const Json points = photo.contains("sub-points") ? photo["sub-points"] : Json::array();
  return Reply::json(Json{{"success", true}, {"waypoints", points}, {"filename", filename}});
}

// The body's object under `field`: absent, null, false, 0 or empty counts as none; anything
// else that is not an object is refused with `invalid_text`.
Json changes_in(const Json& body, const char* field, const std::string& invalid_text) {
  const Json value = body.is_object() ? body.value(field, Json()) : Json();
  if (!is_given(value)) return Json::object();
  if (!value.is_object()) throw http::Refusal(kEditRefused, invalid_text);
  return value;
}

Reply put_trip(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  require_project(context, dev_project);
  const Json body = edit_body(request);
  // require_object_body checks the body and gives it back. The trip changes are then taken from
  // it.
  const Json changes = changes_in(require_object_body(body), "trip", "400: Invalid trip payload");
  Json keys;
  // The updated keys are taken out through the capture. The CopyWrite list returned by
  // edit_gallery is not used here.
  edit_gallery(context, dev_project, [&](Json& record) { keys = apply_trip_update(record, changes); });
  return Reply::json(Json{{"success", true}, {"updated_keys", keys}});
}

Reply put_metadata(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  // This route also accepts tutorial projects and has its own refusal text.
  require_project(context, dev_project, {"gallery", "tutorial"}, "Not a Gallery or Tutorial project");
  const Json body = edit_body(request);
  const Json changes = changes_in(require_object_body(body), "metadata", "400: Invalid metadata payload");
  Json keys;
  edit_gallery(context, dev_project, [&](Json& record) { keys = apply_metadata_update(record, changes); });
  return Reply::json(Json{{"success", true}, {"updated_keys", keys}});
}

// An absent member or one that is not text gives "".
std::string text_member(const Json& body, const char* name) {
  const Json value = body.is_object() ? body.value(name, Json("")) : Json("");
  return value.is_string() ? value.get<std::string>() : "";
}

Reply put_locations(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  require_project(context, dev_project);
  const Json body = edit_body(request);
  require_object_body(body);
  LocationUpdate update;
  update.locations = body.is_object() ? body.value("locations", Json::object()) : Json::object();
  // Absent locations count as an empty object. Any other value that is not an object is refused.
  if (!update.locations.is_object()) throw http::Refusal(kEditRefused, "400: Invalid locations payload");
  update.overall_point = text_member(body, "overall-point");
  update.map_image = text_member(body, "mapImage");
  const Json points = body.is_object() ? body.value("sub-points", Json::array()) : Json::array();
  // A "sub-points" value that is not a list is replaced by an empty list rather than refused.
  update.sub_points = points.is_array() ? points : Json::array();
  edit_gallery(context, dev_project, [&](Json& record) { apply_location_update(record, update); });
  // The reply echoes "overall-point" as sent. The update itself received "" when that value was
  // not text.
  return Reply::json(Json{{"success", true},
                          {"locations_count", update.locations.size()},
                          {"overall-point", body.is_object() ? body.value("overall-point", Json("")) : Json("")},
                          {"sub-points-count", update.sub_points.size()}});
}

Reply list_reply(const Json& galleries) {
  return Reply::json(Json{{"success", true}, {"galleries", galleries}, {"total", galleries.size()}});
}

}  // namespace

void register_waypoint_routes(http::Router& router, context::AppContext& context) {
  // Edit routes answer failures in the success/error form. The lists group answers in the detail
  // form.
  http::RouteGroup edits(router, http::AnswerForm::kSuccessError);
  // Only the waypoint save and read routes log their failures with a prefix. The trip, metadata
  // and locations routes answer failures without logging.
  edits.put("/api/gallery/{dev_project}/waypoints/save", [&context](http::Request& r) { return put_waypoints(context, r); },
            edit_failure().logged(" Error saving waypoints: "));
  edits.get("/api/gallery/{dev_project}/waypoints/{filename}",
            [&context](http::Request& r) { return get_waypoints(context, r); },
            edit_failure().logged(" Error getting waypoints: "));
  edits.put("/api/gallery/{dev_project}/trip/update", [&context](http::Request& r) { return put_trip(context, r); },
            edit_failure());
  edits.put("/api/gallery/{dev_project}/metadata/update", [&context](http::Request& r) { return put_metadata(context, r); },
            edit_failure());
  edits.put("/api/gallery/{dev_project}/locations/update",
            [&context](http::Request& r) { return put_locations(context, r); }, edit_failure());
  http::RouteGroup lists(router, http::AnswerForm::kDetail);
  lists.get("/api/gallery-index", [&context](http::Request&) { return list_reply(gallery_index(context)); });
  lists.get("/api/galleries", [&context](http::Request&) { return list_reply(gallery_list(context)); });
}

}  // namespace orvex::galleries
