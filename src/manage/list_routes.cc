// Handlers of the project lists: parse, call, answer. Refusals here answer {"error": ...}.
#include "core/times.h"
#include "manage/project_entry.h"
#include "manage/project_lists.h"
#include "manage/refusal.h"
#include "manage/routes.h"
#include "projects/registry.h"

namespace orvex::manage {

namespace {

using http::Reply;

Reply error_reply(int status, const std::string& text) { return Reply::json(Json{{"error", text}}, status); }

// Runs `answer` over the loaded registry; a failure of the load answers 500.
template <class Answer>
Reply from_registry(context::AppContext& context, Answer answer) {
  try {
    return Reply::json(answer(projects::load_project_registry(context)));
  } catch (const std::exception& e) {
    return error_reply(500, e.what());
  }
}

template <class Operation>
Reply run_entry_operation(const std::string& failure, Operation operation) {
  try {
    return Reply::json(operation());
  } catch (const Refusal& refusal) {
    return error_reply(404, refusal.what());
  } catch (const std::exception& e) {
    return error_reply(500, failure + e.what());
  }
}

Reply get_filtered_projects(context::AppContext& context, const http::Request& request) {
  ProjectFilter filter;
  filter.active_only = request.query_bool("active_only", true);
  filter.exportable_only = request.query_bool("exportable_only", false);
  filter.deployable_only = request.query_bool("deployable_only", false);
  filter.trashed_only = request.query_bool("trashed_only", false);
  return from_registry(context, [&filter](const Json& registry) {
    return list_answer(filter_projects(registry["projects"], filter));
  });
}

void register_record_lists(http::Router& router, context::AppContext& context) {
  const auto list_of = [&router, &context](const std::string& path, RecordTest test) {
    router.get(path, [&context, test](http::Request&) {
      return from_registry(context, [test](const Json& registry) {
        return list_answer(records_where(registry["projects"], test));
      });
    });
  };
  list_of("/api/projects/exportable", is_exportable_record);
  list_of("/api/projects/active", is_active_record);
  list_of("/api/projects/deployable", is_deployable_record);
}

Reply post_switch(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  return run_entry_operation("Switch failed: ", [&] {
    switch_project(context, dev_project);
    return Json{{"success", true}, {"current_project", dev_project}};
  });
}

Reply delete_remove(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  return run_entry_operation("Removal failed: ", [&] {
    remove_project(context, dev_project);
    return Json{{"success", true}, {"message", "Project " + dev_project + " removed"}};
  });
}

Reply post_access(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  return run_entry_operation("", [&] {
    record_project_access(context, dev_project);
    return Json{{"success", true}};
  });
}

// The server keeps no client data; the page looks into its own local storage.
Reply get_check_ghost(const http::Request& request) {
  return Reply::json(Json{{"project_name", request.param("project_name")},
                          {"check_client_storage", true},
                          {"message", "Check localStorage on client for ghost data"}});
}

}  // namespace

void register_list_routes(http::Router& router, context::AppContext& context) {
  router.get("/api/dashboard/projects", [&context](http::Request&) {
    return from_registry(context, [](const Json& registry) { return active_projects_answer(registry, core::now_iso()); });
  });
  router.get("/api/projects", [&context](http::Request&) {
    return from_registry(context, [](const Json& registry) { return active_projects_answer(registry); });
  });
  router.get("/api/projects/current", [&context](http::Request&) {
    return from_registry(context, [](const Json& registry) { return registry; });
  });
  router.get("/api/projects/filtered", [&context](http::Request& r) { return get_filtered_projects(context, r); });
  router.get("/api/projects/stats", [&context](http::Request&) {
    return from_registry(context, [](const Json& registry) {
      return registry.contains("stats") && registry["stats"].is_object() ? registry["stats"] : Json::object();
    });
  });
  register_record_lists(router, context);
  router.post("/api/project/{dev_project}/switch", [&context](http::Request& r) { return post_switch(context, r); });
  router.del("/api/project/{dev_project}/remove", [&context](http::Request& r) { return delete_remove(context, r); });
  router.post("/api/dashboard/project/{dev_project}/access",
              [&context](http::Request& r) { return post_access(context, r); });
  router.get("/api/storage/check-ghost/{project_name}", [](http::Request& r) { return get_check_ghost(r); });
}

}  // namespace orvex::manage
