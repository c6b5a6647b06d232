/*
 * Thin wrappers the gallery handlers call. The project check forwards unchanged to
 * check_gallery_project. The two body readers turn a body that is not JSON, or is JSON but not an
 * object, into an http::Refusal with status kEditRefused.
 */
#include "galleries/route_support.h"

#include "galleries/gallery_edit.h"

namespace orvex::galleries {

Json require_project(const context::AppContext& context, const std::string& dev_project,
                     const std::vector<std::string>& types, const std::string& wrong_type_text) {
  return check_gallery_project(context, dev_project, types, wrong_type_text);
}

Json edit_body(const http::Request& request) {
  std::string error;
  std::optional<Json> body = core::parse_json(request.body(), &error);
  // The refusal carries whatever text parse_json left in error.
  if (!body) throw http::Refusal(kEditRefused, error);
  return *body;
}

const Json& require_object_body(const Json& body) {
  if (!body.is_object()) throw http::Refusal(kEditRefused, "The request body must be a JSON object");
  return body;
}

}  // namespace orvex::galleries
