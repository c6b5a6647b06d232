/*
 * Registers the workbench's HTML routes. Each handler starts from the shared request values of
 * page_values, adds its own data from the project registry, the in-memory project map, the logs or
 * a project's blotter file, and renders a named template through render. The galaxy page skips
 * templates and is read from disk as stored. Handlers capture the context and renderer by
 * reference, so both must outlive the router.
 */
#include "app/pages.h"

#include <iostream>

#include "core/json_io.h"
#include "core/text.h"
#include "core/times.h"
#include "projects/registry.h"
#include "sitetools/root_page.h"

namespace orvex::app {

namespace fs = std::filesystem;
using Json = core::Json;

namespace {

// Values every page gets besides its own.
Json page_values(const context::AppContext& context, const http::Request& request) {
  Json values = Json::object();
  Json req = Json::object();
  req["path"] = request.path();
  req["host"] = request.host();
  auto mark = request.raw().target.find('?');
  // The query is everything after the first '?' of the raw target, undecoded; "/projects?a=1&b"
  // gives "a=1&b", and a target without '?' gives "".
  req["query"] = mark == std::string::npos ? "" : request.raw().target.substr(mark + 1);
  values["request"] = req;
  values["server_session_id"] = context.server_session_id;
  values["orvex_port"] = context.port();
  return values;
}

// Only a missing template is turned into a plain 500 here; any other rendering error propagates to
// the caller.
http::Reply render(const http::TemplateRenderer& templates, const std::string& name, const Json& values) {
  try {
    return http::Reply::html(templates.render(name, values));
  } catch (const http::TemplateNotFound&) {
    std::cerr << "Template not found: " << name << std::endl;
    return http::Reply::text("Internal Server Error", 500);
  }
}

Json log_list(const context::AppContext& context, const std::string& name) {
  // A project with no log entry gets an empty list, so templates can still iterate it.
  return context.logs.contains(name) ? context.logs[name] : Json::array();
}

http::Reply simple_page(context::AppContext& context, const http::TemplateRenderer& templates,
                        const http::Request& request, const std::string& name) {
  return render(templates, name, page_values(context, request));
}

http::Reply get_project_page(context::AppContext& context, const http::TemplateRenderer& templates,
                             const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  Json values = page_values(context, request);
  // Checks the in-memory project map, not the registry file; an unknown name renders the not-found
  // page and nothing is stored for it.
  if (!context.projects.contains(dev_project)) {
    values["dev_project"] = dev_project;
    return render(templates, "project_not_found.html", values);
  }
  // The registry value is taken before last_accessed is stamped, so it may not show this visit's
  // timestamp.
  Json registry = projects::load_project_registry(context);
  // Each view of this page stamps last_accessed and saves the registry, so opening the page
  // changes saved state.
  context.projects[dev_project]["last_accessed"] = core::now_iso();
  projects::save_project_registry(context);
  values["project"] = context.projects[dev_project];
  values["logs"] = log_list(context, dev_project);
  values["registry"] = registry;
  values["current_dev_project"] = dev_project;
  values["current_pid"] = dev_project;
  return render(templates, "project_success.html", values);
}

http::Reply get_dashboard(context::AppContext& context, const http::TemplateRenderer& templates,
                          const http::Request& request) {
  Json values = page_values(context, request);
  // Any exception while loading or reading the registry gives an empty dashboard with zero counts
  // instead of an error page.
  try {
    Json registry = projects::load_project_registry(context);
    const Json records = registry.value("projects", Json::object());
    values["projects"] = records_as_list(records);
    values["has_projects"] = !records.empty();
    values["trip_count"] = count_trip_dirs(context.data);
    const Json stats = registry.value("stats", Json::object());
    // A stats entry that is not an object gives a trash count of 0.
    values["trash_count"] = stats.is_object() ? stats.value("trashed", 0) : 0;
  } catch (const std::exception& error) {
    values["projects"] = Json::array();
    values["has_projects"] = false;
    values["trip_count"] = 0;
    values["trash_count"] = 0;
  }
  return render(templates, "dashboard.html", values);
}

// The admin modules registered in the blotter, as a list in blotter order.
Json admin_modules_of(const context::AppContext& context, const std::string& dev_project) {
  Json list = Json::array();
  auto blotter = core::read_json_file(context.data / dev_project / "orvex_blotter.json");
  // An absent file, a non-object file, or an admin_modules that is not an object yields an empty
  // list.
  if (!blotter || !blotter->is_object() || !(*blotter)["admin_modules"].is_object()) return list;
  // Falls back when the module is not an object, lacks the key or holds a non-string; a module
  // whose name is a number is shown by its id.
  auto text = [](const Json& module, const char* key, const std::string& fallback) {
    return module.is_object() && module.contains(key) && module[key].is_string() ? module[key].get<std::string>()
                                                                                  : fallback;
  };
  for (const auto& [id, module] : (*blotter)["admin_modules"].items()) {
    Json item = Json::object();
    item["id"] = id;
    item["name"] = text(module, "name", id);
    item["description"] = text(module, "description", "");
    item["version"] = text(module, "version", "");
    // Only a JSON boolean true enables a module; the string "true" counts as disabled.
    item["enabled"] = module.is_object() && module.contains("enabled") && module["enabled"] == true;
    list.push_back(item);
  }
  return list;
}

http::Reply get_project_dashboard(context::AppContext& context, const http::TemplateRenderer& templates,
                                  const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  Json values = page_values(context, request);
  Json registry = projects::load_project_registry(context);
  const Json records = registry.value("projects", Json::object());
  // Unlike the project page, this checks the registry file's records rather than the in-memory
  // map, and it does not stamp last_accessed.
  if (!records.contains(dev_project)) {
    values["dev_project"] = dev_project;
    return render(templates, "project_not_found.html", values);
  }
  values["project"] = records[dev_project];
  values["logs"] = log_list(context, dev_project);
  values["admin_modules"] = admin_modules_of(context, dev_project);
  values["panels_page_url"] = sitetools::root_page_url(context, dev_project);
  return render(templates, "project_dashboard.html", values);
}

// The galaxy page is sent as stored, not rendered.
http::Reply get_waypoint_galaxy(const context::AppContext& context) {
  auto text = core::read_text_file(context.templates / "waypoint_galaxy.html");
  // A missing file still answers with an HTML message naming the expected path, not an error
  // status of its own.
  if (!text) {
    return http::Reply::html("<h1>Error loading Waypoint Galaxy UI</h1><p>No such file or directory: '" +
                             (context.templates / "waypoint_galaxy.html").string() + "'</p>");
  }
  return http::Reply::html(core::utf8_drop_invalid(*text));
}

}  // namespace

int count_trip_dirs(const fs::path& data) {
  int count = 0;
  std::error_code error;
  // A missing or unreadable data folder sets error, which leaves the loop empty and the count at
  // 0; only direct children are looked at.
  for (const auto& entry : fs::directory_iterator(data, error)) {
    // "alpha_trip" counts; a folder named "alpha_trip.bak" or a plain file named "x_trip" does
    // not.
    if (entry.is_directory() && core::ends_with(entry.path().filename().string(), "_trip")) ++count;
  }
  return count;
}

Json records_as_list(const Json& records) {
  Json list = Json::array();
  if (!records.is_object()) return list;
  for (const auto& [key, record] : records.items()) {
    // A non-object record becomes an empty object, and the key is used only when dev_project is
    // absent: {"a": 5} gives [{"dev_project": "a"}], while a stored dev_project wins over the key.
    Json item = record.is_object() ? record : Json::object();
    if (!item.contains("dev_project")) item["dev_project"] = key;
    list.push_back(item);
  }
  return list;
}

void register_page_routes(http::Router& router, context::AppContext& context, const http::TemplateRenderer& templates) {
  auto page = [&](const std::string& path, const std::string& name) {
    // name is copied into each handler because the page lambda's parameter ends with registration;
    // context and templates are captured by reference.
    router.get(path, [&context, &templates, name](http::Request& request) {
      return simple_page(context, templates, request, name);
    });
  };
  page("/", "index.html");
  router.get("/projects", [&](http::Request& request) {
    Json values = page_values(context, request);
    // This list comes from the in-memory map, whereas /dashboard reads the registry file.
    values["projects"] = records_as_list(context.projects);
    return render(templates, "project_list.html", values);
  });
  page("/galleries", "gallery_index.html");
  page("/image-picker", "image_picker.html");
  router.get("/project/{dev_project}", [&](http::Request& r) { return get_project_page(context, templates, r); });
  router.get("/dashboard", [&](http::Request& r) { return get_dashboard(context, templates, r); });
  router.get("/dashboard/project/{dev_project}",
             [&](http::Request& r) { return get_project_dashboard(context, templates, r); });
  page("/_storage/manage", "storage_manager.html");
  page("/validation", "validation.html");
  page("/performance", "performance_monitor.html");
  page("/time-machine", "orvex_time_machine.html");
  page("/imgbb-gallery", "imgbb_gallery.html");
  page("/switcher", "project_switcher.html");
  page("/palette", "palette_editor.html");
  // Both paths serve the same stored file.
  router.get("/waypoint-galaxy", [&](http::Request&) { return get_waypoint_galaxy(context); });
  router.get("/waypoint-universe", [&](http::Request&) { return get_waypoint_galaxy(context); });
}

}  // namespace orvex::app
