// Handlers of the imgbb uploads, the key store and image tracking.
#include "http/http_error.h"
#include "media/dropbox_keys.h"
#include "media/image_tracking.h"
#include "media/imgbb.h"
#include "media/route_support.h"
#include "projects/project_config.h"

namespace orvex::media {

namespace {

using http::Reply;
using Json = core::Json;

// The multipart part named "file" is required. Without it the request fails as a body validation
// error before any other work; the part is returned by value.
http::UploadedFile required_file(const http::Request& request) {
  auto file = request.file("file");
  if (!file) throw http::validation_error("body", "file", "missing", "Field required");
  return *file;
}

// Only the bytes go to imgbb and the client's filename is dropped. A failed upload leaves as the
// http::Refusal that upload_to_imgbb throws.
Reply post_upload_imgbb(context::AppContext& context, const http::Request& request) {
  const http::UploadedFile file = required_file(request);
  return Reply::json(upload_to_imgbb(context, file.content));
}

// Unlike the imgbb upload, this passes the client's filename on with the bytes.
Reply post_upload_local(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  const http::UploadedFile file = required_file(request);
  return Reply::json(upload_local_image(context, dev_project, file.filename, file.content));
}

Reply post_track(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  const Json body = request.json_object();
  const std::string url = http::json_string(body, "url");
  // The url is checked before the project is looked up. So an empty url on an unknown project is
  // answered 400, not 404.
  if (url.empty()) throw http::Refusal(400, "URL is required");
  auto file = tracked_images_file(context, dev_project);
  if (!file) throw http::Refusal(404, "Project not found");
  // Absent optional fields become "unknown" for source and empty text for filename and
  // uploaded_date.
  const std::string source = http::json_string_or(body, "source", "unknown");
  const std::string filename = http::json_string_or(body, "filename", "");
  const std::string uploaded = http::json_string_or(body, "uploaded_date", "");
  try {
    track_image(*file, source, url, filename, uploaded);
  } catch (const std::exception& error) {
    // The failure goes to the project's log at "error" level and is then rethrown unchanged, so
    // the route's failure answer still applies.
    projects::log_message(context, dev_project, std::string(" Error tracking image: ") + error.what(), "error");
    throw;
  }
  return Reply::json(Json{{"success", true}, {"message", "Image tracked successfully"}});
}

Reply get_project_images(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  auto file = tracked_images_file(context, dev_project);
  if (!file) throw http::Refusal(404, "Project not found");
  Json images;
  try {
    // The source query is handed on as it is, or as empty text when it is absent.
    images = list_project_images(*file, request.query_or("source", ""));
  } catch (const std::exception& error) {
    projects::log_message(context, dev_project, std::string(" Error listing images: ") + error.what(), "error");
    throw;
  }
  return Reply::json(Json{{"success", true}, {"images", std::move(images)}});
}

Reply get_all_images(context::AppContext& context, const http::Request& request) {
  Json images = list_all_images(context, request.query_or("source", ""));
  // The count is taken before images is moved into the reply, since a moved-from value can't be
  // relied on for its size.
  const std::size_t total = images.size();
  return Reply::json(Json{{"success", true}, {"images", std::move(images)}, {"total", total}});
}

Reply post_save_imgbb_key(context::AppContext& context, const http::Request& request) {
  // A missing api_key field becomes empty text, which save_imgbb_key refuses. form_save_answer
  // turns that refusal into a status-200 answer with success false and the refusal's text as
  // message.
  return form_save_answer([&] { save_imgbb_key(context, request.form_or("api_key", "")); }, "ImgBB key saved!");
}

}  // namespace

void register_imgbb_routes(http::Router& router, context::AppContext& context) {
  http::RouteGroup group(router, http::AnswerForm::kSuccessError);
  group.post("/api/images/upload-imgbb", bound(context, post_upload_imgbb));
  group.post("/api/project/{dev_project}/images/upload-local", bound(context, post_upload_local));
  // A failure to track or list is written to the project's log before it is answered.
  group.post("/api/project/{dev_project}/images/track", bound(context, post_track), http::OnFailure());
  group.get("/api/project/{dev_project}/images/list", bound(context, get_project_images), http::OnFailure());
  group.get("/api/images/all", bound(context, get_all_images), http::OnFailure());
  group.post("/save_imgbb_key", bound(context, post_save_imgbb_key));
}

}  // namespace orvex::media
