// Handlers of the trash: parse, call, answer. Refusals and failures answer {"detail": ...}.
#include "manage/routes.h"
#include "manage/trash.h"

namespace orvex::manage {

namespace {

using http::Reply;

// The answer puts the label under dev_project, and the label may differ from the directory name
// given in the path.
Json post_trash(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  const TrashOutcome outcome = trash_project(context, dev_project);
  return Json{{"success", true},
              {"message", "Project '" + outcome.label + "' moved to trash"},
              {"dev_project", outcome.label},
              {"was_current", outcome.was_current}};
}

Json post_restore(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  const std::string label = restore_project(context, dev_project);
  return Json{{"success", true}, {"message", "Project '" + label + "' restored successfully"}, {"dev_project", label}};
}

Json delete_permanent(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  const std::string label = permanently_delete_project(context, dev_project);
  return Json{{"success", true}, {"message", "Project '" + label + "' permanently deleted"}, {"dev_project", label}};
}

Json delete_empty_trash(context::AppContext& context) {
  const std::optional<int> deleted = empty_trash(context);
  // When there is no trash directory, the answer is success with deleted_count 0 and its own
  // message. An existing but empty directory instead reports "Trash emptied - 0 projects
  // permanently deleted".
  if (!deleted) return Json{{"success", true}, {"message", "Trash is already empty"}, {"deleted_count", 0}};
  return Json{{"success", true},
              {"message", "Trash emptied - " + std::to_string(*deleted) + " projects permanently deleted"},
              {"deleted_count", *deleted}};
}

}  // namespace

void register_trash_routes(http::Router& router, context::AppContext& context) {
  // Every handler lambda holds `context` by reference, so the context must outlive the router.
  http::RouteGroup group(router, http::AnswerForm::kDetail);
  group.post("/api/project/{dev_project}/trash",
             [&context](http::Request& r) { return Reply::json(post_trash(context, r)); },
             http::OnFailure{"Failed to trash project: "});
  group.post("/api/project/{dev_project}/restore",
             [&context](http::Request& r) { return Reply::json(post_restore(context, r)); },
             http::OnFailure{"Failed to restore project: "});
  // The listing route gives no OnFailure text, unlike the routes that change state.
  group.get("/api/trash", [&context](http::Request&) { return Reply::json(Json{{"trash_items", list_trash(context)}}); });
  group.del("/api/project/{dev_project}/permanent",
            [&context](http::Request& r) { return Reply::json(delete_permanent(context, r)); },
            http::OnFailure{"Failed to permanently delete project: "});
  group.del("/api/trash/empty", [&context](http::Request&) { return Reply::json(delete_empty_trash(context)); },
            http::OnFailure{"Failed to empty trash: "});
  // Answers a fixed message and uses neither the request nor the context.
  group.get("/api/trash/test", [](http::Request&) { return Reply::json(Json{{"message", "Trash API is working!"}}); });
}

}  // namespace orvex::manage
