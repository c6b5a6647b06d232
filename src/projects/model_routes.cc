/*
 * Registers three routes that share the application context by reference, so the context must
 * outlive the router. GET and POST /.micro-dot read and set the current project in the session
 * state under DATA_ROOT, and GET /api/projects/trashed lists the registry records marked as
 * trashed. The two route groups differ only in the shape of the answer sent on failure.
 */
#include "projects/model_routes.h"

#include "core/text.h"
#include "http/refusal.h"
#include "projects/registry.h"
#include "projects/session_state.h"
#include "projects/trash_marks.h"

namespace orvex::projects {

namespace {

// This limit applies to the raw body, before trimming.
constexpr std::size_t kMaxCurrentProjectBytes = 256;

http::Reply get_current_project(context::AppContext& context) {
  return http::Reply::text(current_project_text(read_micro_dot(context.data_root)));
}

http::Reply post_current_project(context::AppContext& context, const http::Request& request) {
  // The body names one project; anything that could not be a directory name is refused
  // before the session file is touched.
  const std::string& body = request.body();
  if (body.size() > kMaxCurrentProjectBytes) {
    throw http::Refusal(
        413, "The project identifier is too long (at most " + std::to_string(kMaxCurrentProjectBytes) + " bytes)");
  }
  if (!core::is_valid_utf8(body)) throw http::Refusal(400, "The project identifier is not valid UTF-8 text");
  // The string_view is given an explicit length of 3 so the NUL is part of the set; a plain
  // literal would end at the NUL.
  if (body.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
    throw http::Refusal(400, "The project identifier cannot contain '/', '\\' or NUL characters");
  }
  // The body is trimmed only after the checks, so "  a  " is stored as "a". A failed write is
  // answered with a JSON body, not a Refusal.
  if (!set_current_project(context.data_root, core::trim(body))) {
    return http::Reply::json({{"success", false}, {"error", "Could not write the session state file"}});
  }
  return http::Reply::json({{"success", true}});
}

http::Reply get_trashed_projects(context::AppContext& context) {
  const Json registry = load_project_registry(context);
  Json items = Json::array();
  for (const auto& [key, record] : registry["projects"].items()) {
    if (project_is_trashed(record)) items.push_back(record);
  }
  // The count is taken before the items are moved into the reply.
  const std::size_t count = items.size();
  return http::Reply::json({{"trash_items", std::move(items)}, {"count", count}});
}

}  // namespace

void register_project_model_routes(http::Router& router, context::AppContext& context) {
  // The session file's routes refuse with {"success": false, "error": ...}; the trash list
  // answers a failure with {"error": ...}.
  http::RouteGroup session(router, http::AnswerForm::kSuccessError);
  http::RouteGroup lists(router, http::AnswerForm::kError);
  session.get("/.micro-dot", [&context](http::Request&) { return get_current_project(context); });
  session.post("/.micro-dot", [&context](http::Request& request) { return post_current_project(context, request); });
  lists.get("/api/projects/trashed", [&context](http::Request&) { return get_trashed_projects(context); },
            http::OnFailure());
}

}  // namespace orvex::projects
