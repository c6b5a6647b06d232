// The project check of the gallery endpoints, kept apart from the editing of the copies
// so that the editing links without the registry (the fuzz target takes it alone).
#include <algorithm>

#include "galleries/gallery_edit.h"
#include "http/http_error.h"
#include "projects/registry.h"

namespace orvex::galleries {

Json check_gallery_project(const context::AppContext& context, const std::string& dev_project,
                           const std::vector<std::string>& types, const std::string& wrong_type_text) {
  const Json registry = projects::load_project_registry(context);
  const Json records = registry.value("projects", Json::object());
  if (!records.is_object() || !records.contains(dev_project)) throw http::HttpError(404, "Project not found");
  const Json& record = records[dev_project];
  const Json type = record.is_object() ? record.value("project_type", Json()) : Json();
  const bool admitted = type.is_string() && std::find(types.begin(), types.end(), type.get<std::string>()) != types.end();
  if (!admitted) throw http::HttpError(400, wrong_type_text);
  return record;
}

}  // namespace orvex::galleries
