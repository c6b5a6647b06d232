// Handlers of the site tools. Panel and metadata handlers answer their own refusals as
// {"success": false, "error": ...}; the palette handlers end requests with {"detail": ...}.
#include "sitetools/routes.h"

#include "sitetools/page_metadata.h"
#include "sitetools/palette.h"
#include "sitetools/panel_project.h"
#include "sitetools/refusal.h"
#include "sitetools/root_page.h"
#include "sitetools/seo_project.h"

namespace orvex::sitetools {

namespace {

using http::Reply;
using http::Request;

Reply refused(const std::string& error, int status) {
  return Reply::json(Json{{"success", false}, {"error", error}}, status);
}

// Answers the handler's reply, or its refusal, or 500 with the error's text.
template <typename Handler>
Reply guarded(Handler&& handler) {
  try {
    return handler();
  } catch (const Refusal& refusal) {
    return refused(refusal.what(), refusal.status());
  } catch (const std::exception& error) {
    return refused(error.what(), 500);
  }
}

// The JSON body; one that is not JSON ends in 500 with the parser's words.
Json body_of(const Request& request) {
  std::string error;
  auto body = core::parse_json(request.body(), &error);
  if (!body) throw std::runtime_error(error);
  return *body;
}

Reply post_panel(context::AppContext& context, const Request& request, bool add) {
  const std::string& dev_project = request.name_param("dev_project");
  return guarded([&] {
    const Json body = body_of(request);
    if (!body.is_object() || !body.contains("panel_type") || !body["panel_type"].is_string() ||
        body["panel_type"].get<std::string>().empty()) {
      return refused("panel_type required", 400);
    }
    const std::string panel_type = body["panel_type"].get<std::string>();
    add ? add_panel(context, dev_project, panel_type) : remove_panel(context, dev_project, panel_type);
    return Reply::json(Json{{"success", true},
                            {"message", "Panel " + panel_type + (add ? " added" : " removed") + " successfully"}});
  });
}

Reply get_active_panels(context::AppContext& context, const Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  try {
    return Reply::json(Json{{"panels", active_panels(context, dev_project)}});
  } catch (const std::exception& error) {
    return Reply::json(Json{{"error", error.what()}}, 500);
  }
}

Reply get_export_dialog(context::AppContext& context) {
  try {
    return Reply::html(read_export_dialog(context));
  } catch (const Refusal& refusal) {
    return Reply::json(Json{{"error", refusal.what()}}, 404);
  } catch (const std::exception& error) {
    return Reply::json(Json{{"error", std::string("Failed to load export dialog: ") + error.what()}}, 500);
  }
}

Reply get_seo_analysis(context::AppContext& context, const Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  std::error_code ec;
  if (!fs::exists(context.data / dev_project, ec)) return Reply::json(Json{{"error", "Project not found"}}, 404);
  try {
    return Reply::json(analyze_seo(context, dev_project));
  } catch (const std::exception& error) {
    return Reply::json(Json{{"error", std::string("Failed to analyze SEO: ") + error.what()}}, 500);
  }
}

Reply post_page_edit(context::AppContext& context, const Request& request,
                     std::string (*edit)(const std::string&, const Json&)) {
  const std::string& dev_project = request.name_param("dev_project");
  return guarded([&] {
    const Json values = body_of(request);
    // Any other value than an object names none of the fields: refused before the page is rewritten.
    if (!values.is_object()) return refused("The request body must be a JSON object", 400);
    edit_root_page(context, dev_project, edit, values);
    return Reply::json(Json{{"success", true}});
  });
}

}  // namespace

void register_sitetools_routes(http::Router& router, context::AppContext& context) {
  router.get("/api/project/{dev_project}/admin-panels/active",
             [&context](Request& r) { return get_active_panels(context, r); });
  router.post("/api/project/{dev_project}/admin-panels/add",
              [&context](Request& r) { return post_panel(context, r, true); });
  router.post("/api/project/{dev_project}/admin-panels/remove",
              [&context](Request& r) { return post_panel(context, r, false); });
  router.get("/api/admin-panels/export-dialog", [&context](Request&) { return get_export_dialog(context); });
  router.get("/api/project/{dev_project}/seo-analysis", [&context](Request& r) { return get_seo_analysis(context, r); });
  router.post("/api/project/{dev_project}/update-meta-tags",
              [&context](Request& r) { return post_page_edit(context, r, apply_meta_tags); });
  router.post("/api/project/{dev_project}/update-social-tags",
              [&context](Request& r) { return post_page_edit(context, r, apply_social_tags); });
  router.post("/api/project/{dev_project}/update-breakpoints",
              [&context](Request& r) { return post_page_edit(context, r, apply_breakpoints); });
  register_palette_routes(router);
}

}  // namespace orvex::sitetools
