// Handlers of the Dropbox folder list, temporary links and generation from a folder.
#include "http/http_error.h"
#include "media/dropbox_files.h"
#include "media/dropbox_tokens.h"
#include "media/gallery_undo.h"
#include "media/generation.h"
#include "media/route_support.h"
#include "projects/project_config.h"
#include "projects/registry.h"

namespace orvex::media {

namespace {

using http::Reply;
using Json = core::Json;

// Lists the folders at the query's path, which is empty when absent. No token, whether the project
// was never connected or the refresh failed, ends as 401.
Reply get_list(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  auto token = _get_access_token(context, dev_project);
  if (!token) throw http::Refusal(401, "Not connected");
  return Reply::json(list_dropbox_folders(context, *token, dev_project, request.query_or("path", "")));
}

Reply post_temp_link(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  auto token = _get_access_token(context, dev_project);
  if (!token) throw http::Refusal(401, "Not connected");
  auto body = core::parse_json(request.body());
  // A body that is not JSON is thrown as std::runtime_error, with no status of its own, unlike the
  // Refusals around it.
  if (!body) throw std::runtime_error("The request body is not JSON");
  // A non-object body, or one without path, leaves path null and so falls into the 400 below.
  const Json path = body->is_object() && body->contains("path") ? (*body)["path"] : Json();
  if (!path.is_string() || path.get<std::string>().empty()) throw http::Refusal(400, "Path required");
  const std::string link = get_temporary_link(context, *token, path.get<std::string>());
  // An empty link from Dropbox is reported as 500 rather than sent on to the client.
  if (link.empty()) throw http::Refusal(500, "No link returned");
  return Reply::json(Json{{"success", true}, {"link", link}});
}

// The image picker's choice of one Dropbox file: an address that outlives a temporary link.
Reply post_direct_link(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  const std::string path = http::json_string(request.json_object(), "path");
  auto token = _get_access_token(context, dev_project);
  if (!token) throw http::Refusal(401, "Not connected");
  auto url = direct_file_url(context, *token, path);
  // nullopt from direct_file_url becomes 502. The message names a file at the top level of Dropbox
  // as one case that cannot be shared.
  if (!url) {
    throw http::Refusal(502,
                        "Dropbox gave no lasting address for this file. Files directly at the top of Dropbox "
                        "cannot be shared this way.");
  }
  return Reply::json(Json{{"success", true}, {"url", *url}});
}

// Gallery and tutorial projects only; refusals end the request with a detail.
std::string generation_project_type(const context::AppContext& context, const std::string& dev_project) {
  const Json registry = projects::load_project_registry(context);
  // The default covers a registry without projects. The is_object test also catches a projects
  // entry of another type, and both end as 404.
  const Json records = registry.value("projects", Json::object());
  if (!records.is_object() || !records.contains(dev_project)) throw http::HttpError(404, "Project not found");
  // A record without project_type reads as an empty string and is refused with 400 below.
  const std::string type = records[dev_project].value("project_type", "");
  if (type != "gallery" && type != "tutorial")
    throw http::HttpError(400, "Not a Gallery or Tutorial project");
  return type;
}

Reply post_generate(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  const std::string type = generation_project_type(context, dev_project);
  auto parsed = core::parse_json(request.body());
  // A missing or non-object body counts as an empty object, so folder_path defaults to empty and
  // the default trip is used.
  const Json body = parsed && parsed->is_object() ? *parsed : Json::object();
  const std::string folder_path = http::json_string_or(body, "folder_path", "");
  // A trip given as null is treated like an absent one and replaced by default_generated_trip.
  const Json trip =
      body.contains("trip") && !body["trip"].is_null() ? body["trip"] : default_generated_trip();
  GenerationResult result = generate_from_dropbox(context, dev_project, type, folder_path, trip);
  // Only a gallery generation that kept a snapshot carries a string snapshot_id, so tutorials,
  // first generations and failures are not logged.
  if (result.body.value("snapshot_id", Json()).is_string()) {
    projects::log_message(context, dev_project,
                          " Snapshot " + result.body["snapshot_id"].get<std::string>() +
                              " keeps the gallery as it was before generating from " + folder_path);
  }
  // The status from generate_from_dropbox passes through, so a missing token gives 401 and a
  // failed write gives 500, both in the same JSON shape.
  return Reply::json(result.body, result.status);
}

// One step back after a generation: the record the snapshot kept goes back into every copy.
Reply post_undo_generate(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  // This narrows the undo to galleries, since write_tutorial keeps no snapshot to go back to.
  if (generation_project_type(context, dev_project) != "gallery")
    throw http::Refusal(400, "Only a gallery's generation can be taken back");
  const std::string snapshot_id = http::json_string(request.json_object(), "snapshot_id");
  // This answers 404 for an unknown snapshot and 409 when the snapshot holds no readable gallery
  // record. A copy that cannot be written throws, and the log line below is then skipped.
  const UndoneGeneration done = undo_gallery_generation(context, dev_project, snapshot_id);
  projects::log_message(context, dev_project, " Gallery taken back to snapshot " + snapshot_id);
  return Reply::json(Json{{"success", true},
                          {"message", "The gallery is back as it was before generating"},
                          {"photos_count", done.photos_count},
                          {"copies_written", done.copies_written},
                          {"snapshot_id", snapshot_id}});
}

}  // namespace

void register_dropbox_file_routes(http::Router& router, context::AppContext& context) {
  // Every route here answers in the success/error form. The list and temp-link routes take the
  // default OnFailure, the undo route a prefixed message, and direct-link and generate-data pass
  // none.
  http::RouteGroup group(router, http::AnswerForm::kSuccessError);
  group.get("/api/project/{dev_project}/dropbox/list", bound(context, get_list), http::OnFailure());
  group.post("/api/project/{dev_project}/dropbox/get-temp-link", bound(context, post_temp_link), http::OnFailure());
  group.post("/api/project/{dev_project}/dropbox/direct-link", bound(context, post_direct_link));
  group.post("/api/gallery/{dev_project}/generate-data", bound(context, post_generate));
  group.post("/api/gallery/{dev_project}/generate-data/undo", bound(context, post_undo_generate),
             http::OnFailure("The gallery could not be taken back: "));
}

}  // namespace orvex::media
