#include "galleries/route_support.h"

#include "galleries/gallery_edit.h"
#include "galleries/photo_ops.h"
#include "http/http_error.h"

namespace orvex::galleries {

Json require_project(const context::AppContext& context, const std::string& dev_project,
                     const std::vector<std::string>& types, const std::string& wrong_type_text) {
  try {
    return check_gallery_project(context, dev_project, types, wrong_type_text);
  } catch (const ProjectRefusal& refusal) {
    throw http::HttpError(refusal.status(), refusal.what());
  }
}

Json failure(const std::string& text) { return Json{{"success", false}, {"error", text}}; }

const Json& require_object_body(const Json& body) {
  if (!body.is_object()) throw GalleryError("The request body must be a JSON object");
  return body;
}

http::Reply edit_reply(const std::function<Json(const Json& body)>& work, const http::Request& request) {
  std::string error;
  std::optional<Json> body = core::parse_json(request.body(), &error);
  if (!body) return http::Reply::json(failure(error));
  try {
    return http::Reply::json(work(*body));
  } catch (const std::exception& failed) {
    return http::Reply::json(failure(failed.what()));
  }
}

}  // namespace orvex::galleries
