// Handlers of the site tools. The panel and page-edit routes answer refusals and failures
// as {"success": false, "error": ...}, the panel list, export dialog and SEO analysis as
// {"error": ...}; the palette routes (palette_routes.cc) as {"detail": ...}.
#include "sitetools/routes.h"

#include "http/refusal.h"
#include "sitetools/page_metadata.h"
#include "sitetools/palette.h"
#include "sitetools/panel_project.h"
#include "sitetools/root_page.h"
#include "sitetools/seo_project.h"

namespace orvex::sitetools {

namespace {

using http::Reply;
using http::Request;

// The JSON body; one that is not JSON ends in 500 with the parser's words.
Json body_of(const Request& request) {
  std::string error;
  // On bad JSON, parse_json fills `error`; it is thrown as runtime_error, and the route's
  // OnFailure then answers with it.
  auto body = core::parse_json(request.body(), &error);
  if (!body) throw std::runtime_error(error);
  return *body;
}

// The add flag picks add_panel or remove_panel, so both routes share the same body check. A
// missing, non-string or empty panel_type is refused with 400 before either is called.
Reply post_panel(context::AppContext& context, const Request& request, bool add) {
  const std::string& dev_project = request.name_param("dev_project");
  const Json body = body_of(request);
  if (!body.is_object() || !body.contains("panel_type") || !body["panel_type"].is_string() ||
      body["panel_type"].get<std::string>().empty()) {
    throw http::Refusal(400, "panel_type required");
  }
  const std::string panel_type = body["panel_type"].get<std::string>();
  add ? add_panel(context, dev_project, panel_type) : remove_panel(context, dev_project, panel_type);
  // For example, panel_type "seo" with add gives "Panel seo added successfully".
  return Reply::json(
      Json{{"success", true}, {"message", "Panel " + panel_type + (add ? " added" : " removed") + " successfully"}});
}

Reply get_seo_analysis(context::AppContext& context, const Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  std::error_code ec;
  // Only the project's data folder is checked here. Whatever analyze_seo then reads or throws is
  // left to it and to the route's OnFailure.
  if (!fs::exists(context.data / dev_project, ec)) throw http::Refusal(404, "Project not found");
  return Reply::json(analyze_seo(context, dev_project));
}

// `edit` is one of apply_meta_tags, apply_social_tags or apply_breakpoints. It receives the whole
// body object as `values`.
Reply post_page_edit(context::AppContext& context, const Request& request,
                     std::string (*edit)(const std::string&, const Json&)) {
  const std::string& dev_project = request.name_param("dev_project");
  const Json values = body_of(request);
  // Any other value than an object names none of the fields: refused before the page is rewritten.
  if (!values.is_object()) throw http::Refusal(400, "The request body must be a JSON object");
  // Throws a 404 refusal when the root page is missing, and nothing is written in that case.
  edit_root_page(context, dev_project, edit, values);
  return Reply::json(Json{{"success", true}});
}

// Failures answer 500 with what happened.
const http::OnFailure kFailure{""};

}  // namespace

// Every lambda captures `context` by reference, so the context must outlive the router. Routes
// using kFailure answer with the bare message, while the export dialog and SEO analysis routes put
// their own prefix before it.
void register_sitetools_routes(http::Router& router, context::AppContext& context) {
  http::RouteGroup lookups(router, http::AnswerForm::kError);
  http::RouteGroup edits(router, http::AnswerForm::kSuccessError);
  lookups.get(
      "/api/project/{dev_project}/admin-panels/active",
      [&context](Request& r) {
        const std::string& dev_project = r.name_param("dev_project");
        return Reply::json(Json{{"panels", active_panels(context, dev_project)}});
      },
      kFailure);
  edits.post("/api/project/{dev_project}/admin-panels/add",
             [&context](Request& r) { return post_panel(context, r, true); }, kFailure);
  edits.post("/api/project/{dev_project}/admin-panels/remove",
             [&context](Request& r) { return post_panel(context, r, false); }, kFailure);
  lookups.get("/api/admin-panels/export-dialog",
              [&context](Request&) { return Reply::html(read_export_dialog(context)); },
              http::OnFailure{"Failed to load export dialog: "});
  lookups.get("/api/project/{dev_project}/seo-analysis",
              [&context](Request& r) { return get_seo_analysis(context, r); }, http::OnFailure{"Failed to analyze SEO: "});
  edits.post("/api/project/{dev_project}/update-meta-tags",
             [&context](Request& r) { return post_page_edit(context, r, apply_meta_tags); }, kFailure);
  edits.post("/api/project/{dev_project}/update-social-tags",
             [&context](Request& r) { return post_page_edit(context, r, apply_social_tags); }, kFailure);
  edits.post("/api/project/{dev_project}/update-breakpoints",
             [&context](Request& r) { return post_page_edit(context, r, apply_breakpoints); }, kFailure);
  // The palette routes take no context and go straight onto the router, outside both route groups.
  register_palette_routes(router);
}

}  // namespace orvex::sitetools
