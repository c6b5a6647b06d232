/*
 * Assembles the HTTP application from the context: a template renderer, pipeline hooks for the
 * request guard, rooted previews, per-route project checks and browser-facing not-found pages, two
 * file mounts, then every subsystem's routes. build_application creates the renderer before the
 * hooks because the not-found hook keeps a reference to it. The preview and route-check hooks
 * capture the context by reference, so the context must outlive the returned Application. Mounts
 * are added before any route is registered.
 */
#include "app/server.h"

#include <iostream>

#include "app/pages.h"
#include "app/project_check.h"
#include "app/security_guard.h"
#include "app/shell_routes.h"
#include "builders/routes.h"
#include "backups/routes.h"
#include "creation/creation_routes.h"
#include "galleries/routes.h"
#include "health/health_routes.h"
#include "maintenance/routes.h"
#include "manage/routes.h"
#include "media/routes.h"
#include "preview/live_reload_routes.h"
#include "preview/rooted_preview.h"
#include "projects/model_routes.h"
#include "projects/secret_paths.h"
#include "sitetools/routes.h"
#include "publish/routes.h"
#include "timemachine/routes.h"
#ifdef ORVEX_WITH_TESTER
#include "tester/routes.h"
#endif

namespace orvex::app {

namespace {

void add_mounts(Application& app, const context::AppContext& context) {
  app.pipeline.mounts.emplace_back("/static", context.static_dir);
  // Unlike /static, the data mount takes projects::is_unserved_data_path as a third argument, so
  // which files under the data root it hands out depends on that check.
  app.pipeline.mounts.emplace_back("/files", context.data, projects::is_unserved_data_path);
  std::cout << " Tutorial builder routes integrated in main app" << std::endl;
}

// The map of the product: each subsystem's routes, in the order they are matched.
void register_routes(Application& app, context::AppContext& context) {
  http::Router& router = app.pipeline.router;
  register_shell_routes(router, context);
  register_page_routes(router, context, *app.templates);
  projects::register_project_model_routes(router, context);
  creation::register_creation_routes(router, context);
  manage::register_manage_routes(router, context);
  health::register_health_routes(router, context);
  timemachine::register_timemachine_routes(router, context);
  sitetools::register_sitetools_routes(router, context);
  builders::register_builders_routes(router, context);
  media::register_media_routes(router, context);
  backups::register_backup_routes(router, context);
  maintenance::register_maintenance_routes(router, context);
  galleries::register_gallery_routes(router, context);
  publish::register_publish_routes(router, context);
  preview::register_preview_routes(router, context);
#ifdef ORVEX_WITH_TESTER
  tester::register_tester_routes(router, context);
#endif
}

// A mistyped address in the browser gets a page with a way back; API clients (anything
// under /api/, or not asking for HTML) keep the JSON answer.
std::optional<http::Reply> not_found_page(const http::TemplateRenderer& templates, const http::Request& request) {
  // rfind with start position 0 can only match at the beginning, so this is a prefix test:
  // "/api/projects" returns early, "/docs/api/" does not.
  if (request.path().rfind("/api/", 0) == 0) return std::nullopt;
  // An Accept header without text/html, including a missing one, leaves the pipeline's own answer
  // in place.
  if (request.header("Accept").find("text/html") == std::string::npos) return std::nullopt;
  try {
    return http::Reply::html(templates.render("page_not_found.html", {{"path", request.path()}}), 404);
  } catch (const std::exception&) {
    // A template that fails to render falls back to the pipeline's answer instead of throwing out
    // of the hook.
    return std::nullopt;
  }
}

}  // namespace

std::unique_ptr<Application> build_application(context::AppContext& context) {
  auto app = std::make_unique<Application>();
  app->templates = std::make_unique<http::TemplateRenderer>(context.templates);
  app->pipeline.loop = &context.loop;
  app->pipeline.dev_mode = context.settings.dev_mode;
  const int port = context.port();
  // The port is copied into the guard, so the guard does not read the context later.
  app->pipeline.guard = [port](http::Request& request) { return security_guard(request, port); };
  app->pipeline.preview = [&context](http::Request& request) { return preview::rooted_preview(context, request); };
  app->pipeline.route_check = [&context](const http::Request& request, const std::string& pattern) {
    return project_route_check(context.data, request, pattern);
  };
  // Binds to the renderer owned by the Application; the unique_ptr keeps that object at one
  // address for the Application's lifetime.
  app->pipeline.not_found = [&templates = *app->templates](http::Request& request) {
    return not_found_page(templates, request);
  };
  add_mounts(*app, context);
  register_routes(*app, context);
  return app;
}

}  // namespace orvex::app
