// The server-made template page of a gallery and its export page.
#include <algorithm>

#include "galleries/gallery_record.h"
#include "galleries/route_support.h"
#include "galleries/routes.h"
#include "galleries/template_pages.h"

namespace orvex::galleries {

namespace {

using http::Reply;

// The template page reads the project's own source folder, not the preview copies.
Json source_record(const context::AppContext& context, const std::string& dev_project, const Json& project) {
  // The default is data/<project>/source. A non-empty string "source_dir" in the project entry
  // replaces it, used as the path it names.
  fs::path source_dir = context.data / dev_project / "source";
  if (project.is_object() && project.contains("source_dir") && project["source_dir"].is_string() &&
      !project["source_dir"].get<std::string>().empty()) {
    source_dir = project["source_dir"].get<std::string>();
  }
  std::error_code missing;
  // This search order differs from gallery_copy_paths: the folder root comes first, then src, then
  // dist, and the trip copy is never consulted.
  for (const fs::path& path : {source_dir / kGalleryFileName, source_dir / "src" / kGalleryFileName,
                               source_dir / "dist" / kGalleryFileName}) {
    if (!fs::exists(path, missing)) continue;
    try {
      return read_gallery_record(path);
    } catch (const std::exception& error) {
      // An unreadable or invalid file ends the search at once with a 500. The search does not fall
      // through to the next location.
      throw http::Refusal(500, error.what());
    }
  }
  // When no file exists the result is an empty object, not default_gallery_record.
  return Json::object();
}

Reply get_template(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  const std::string& template_type = request.param("template_type");
  // The gutter defaults to 20 and is used only by the grid template.
  const long long gutter = request.query_int("gutter", 20);
  const Json project = require_project(context, dev_project);
  const Json record = source_record(context, dev_project, project);
  const Json accepted = available_templates(record);
  // The requested name must equal one of the string names that available_templates returns for
  // this record. Entries that are not strings never match.
  const bool offered = std::any_of(accepted.begin(), accepted.end(), [&template_type](const Json& name) {
    return name.is_string() && name.get_ref<const std::string&>() == template_type;
  });
  if (!offered) throw http::Refusal(400, invalid_template_text(accepted));
  const PageContext page{dev_project, "http://" + dev_project + ".localhost:" + std::to_string(context.port()) + "/"};
  if (template_type == "timeline") return Reply::html(timeline_page(page, project, record));
  if (template_type == "mystery-dots") return Reply::html(mystery_dots_page(page, project, record));
  if (template_type == "grid-gallery") {
    const GridOptions options = grid_options(request.query_or("layout", "even"), request.query_or("ratio", "auto"),
                                             gutter, request.query_or("cols", "5,4,3,2,1"));
    return Reply::html(grid_page(page, project, record, options));
  }
  // Any other offered name falls through to the default page, which receives the name itself.
  return Reply::html(default_page(page, project, record, template_type));
}

Reply get_export(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  // Unlike the template page, this call passes a kind list and a refusal text to require_project.
  require_project(context, dev_project, {"gallery"}, "Not a gallery project");
  // The "template" query defaults to "grid". It is normalised once by export_view, so the page and
  // its target always use the same view.
  const std::string view = export_view(request.query_or("template", "grid"));
  return Reply::html(export_page(dev_project, view, export_target(dev_project, context.port(), view)));
}

}  // namespace

void register_page_routes(http::Router& router, context::AppContext& context) {
  http::RouteGroup group(router, http::AnswerForm::kDetail);
  group.get("/api/gallery/{dev_project}/template/{template_type}",
            [&context](http::Request& r) { return get_template(context, r); });
  group.get("/api/gallery/{dev_project}/export", [&context](http::Request& r) { return get_export(context, r); });
}

}  // namespace orvex::galleries
