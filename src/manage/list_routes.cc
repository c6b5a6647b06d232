// Handlers of the project lists: parse, call, answer. Refusals and failures answer
// {"error": ...}.
#include "core/times.h"
#include "manage/project_entry.h"
#include "manage/project_lists.h"
#include "manage/routes.h"
#include "projects/registry.h"

namespace orvex::manage {

namespace {

using http::Reply;

// Answers `answer` over the loaded registry (the routes declare its failure).
template <class Answer>
Reply from_registry(context::AppContext& context, Answer answer) {
  // Exceptions from loading the registry or from `answer` are not caught here; they propagate to
  // the route group.
  return Reply::json(answer(projects::load_project_registry(context)));
}

Reply get_filtered_projects(context::AppContext& context, const http::Request& request) {
  ProjectFilter filter;
  // active_only defaults to true, so a bare /api/projects/filtered lists only active records. The
  // other three filters default to off.
  filter.active_only = request.query_bool("active_only", true);
  filter.exportable_only = request.query_bool("exportable_only", false);
  filter.deployable_only = request.query_bool("deployable_only", false);
  filter.trashed_only = request.query_bool("trashed_only", false);
  // Capturing the filter by reference holds because from_registry calls the lambda before
  // returning.
  return from_registry(context, [&filter](const Json& registry) {
    return list_answer(filter_projects(registry["projects"], filter));
  });
}

// The empty OnFailure text shared by most routes here; switch and remove pass their own text.
const http::OnFailure kFailure{""};

void register_record_lists(http::RouteGroup& group, context::AppContext& context) {
  // `test` is copied into each handler, because list_of returns long before any request arrives.
  // `context` is captured by reference and must outlive the router.
  const auto list_of = [&group, &context](const std::string& path, RecordTest test) {
    group.get(
        path,
        [&context, test](http::Request&) {
          return from_registry(context, [test](const Json& registry) {
            return list_answer(records_where(registry["projects"], test));
          });
        },
        kFailure);
  };
  // Three routes that differ only in the record test.
  list_of("/api/projects/exportable", is_exportable_record);
  list_of("/api/projects/active", is_active_record);
  list_of("/api/projects/deployable", is_deployable_record);
}

Reply post_switch(context::AppContext& context, const http::Request& request) {
  // name_param gives the {dev_project} segment of the path.
  const std::string& dev_project = request.name_param("dev_project");
  switch_project(context, dev_project);
  // The reply echoes the requested name once switch_project has returned without throwing.
  return Reply::json(Json{{"success", true}, {"current_project", dev_project}});
}

Reply delete_remove(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  remove_project(context, dev_project);
  return Reply::json(Json{{"success", true}, {"message", "Project " + dev_project + " removed"}});
}

Reply post_access(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  record_project_access(context, dev_project);
  return Reply::json(Json{{"success", true}});
}

// The server keeps no client data; the page looks into its own local storage.
Reply get_check_ghost(const http::Request& request) {
  // project_name is echoed unchanged; there is no registry or disk lookup.
  return Reply::json(Json{{"project_name", request.param("project_name")},
                          {"check_client_storage", true},
                          {"message", "Check localStorage on client for ghost data"}});
}

}  // namespace

void register_list_routes(http::Router& router, context::AppContext& context) {
  http::RouteGroup group(router, http::AnswerForm::kError);
  group.get(
      "/api/dashboard/projects",
      [&context](http::Request&) {
        // The dashboard list passes the current time to active_projects_answer; /api/projects uses
        // the form without it.
        return from_registry(context,
                             [](const Json& registry) { return active_projects_answer(registry, core::now_iso()); });
      },
      kFailure);
  group.get(
      "/api/projects",
      [&context](http::Request&) {
        return from_registry(context, [](const Json& registry) { return active_projects_answer(registry); });
      },
      kFailure);
  // Answers with the whole loaded registry, unchanged.
  group.get(
      "/api/projects/current",
      [&context](http::Request&) { return from_registry(context, [](const Json& registry) { return registry; }); },
      kFailure);
  group.get("/api/projects/filtered", [&context](http::Request& r) { return get_filtered_projects(context, r); },
            kFailure);
  group.get(
      "/api/projects/stats",
      [&context](http::Request&) {
        return from_registry(context, [](const Json& registry) {
          // A registry without a "stats" object answers {} rather than failing.
          return registry.contains("stats") && registry["stats"].is_object() ? registry["stats"] : Json::object();
        });
      },
      kFailure);
  register_record_lists(group, context);
  group.post("/api/project/{dev_project}/switch", [&context](http::Request& r) { return post_switch(context, r); },
             http::OnFailure{"Switch failed: "});
  group.del("/api/project/{dev_project}/remove", [&context](http::Request& r) { return delete_remove(context, r); },
            http::OnFailure{"Removal failed: "});
  group.post("/api/dashboard/project/{dev_project}/access",
             [&context](http::Request& r) { return post_access(context, r); }, kFailure);
  // Registered without an OnFailure, unlike every other route here.
  group.get("/api/storage/check-ghost/{project_name}", [](http::Request& r) { return get_check_ghost(r); });
}

}  // namespace orvex::manage
