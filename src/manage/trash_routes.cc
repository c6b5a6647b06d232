// Handlers of the trash: parse, call, answer. Refusals and failures answer {"detail": ...}.
#include "manage/refusal.h"
#include "manage/routes.h"
#include "manage/trash.h"

namespace orvex::manage {

namespace {

using http::Reply;

template <class Operation>
Reply run_trash_operation(const std::string& failure, Operation operation) {
  try {
    return Reply::json(operation());
  } catch (const Refusal& refusal) {
    return Reply::detail(refusal.kind() == RefusalKind::kNotFound ? 404 : 400, refusal.what());
  } catch (const std::exception& e) {
    return Reply::detail(500, failure + e.what());
  }
}

Reply post_trash(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  return run_trash_operation("Failed to trash project: ", [&] {
    const TrashOutcome outcome = trash_project(context, dev_project);
    return Json{{"success", true},
                {"message", "Project '" + outcome.label + "' moved to trash"},
                {"dev_project", outcome.label},
                {"was_current", outcome.was_current}};
  });
}

Reply post_restore(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  return run_trash_operation("Failed to restore project: ", [&] {
    const std::string label = restore_project(context, dev_project);
    return Json{{"success", true}, {"message", "Project '" + label + "' restored successfully"}, {"dev_project", label}};
  });
}

Reply delete_permanent(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  return run_trash_operation("Failed to permanently delete project: ", [&] {
    const std::string label = permanently_delete_project(context, dev_project);
    return Json{{"success", true}, {"message", "Project '" + label + "' permanently deleted"}, {"dev_project", label}};
  });
}

Reply delete_empty_trash(context::AppContext& context) {
  return run_trash_operation("Failed to empty trash: ", [&] {
    const std::optional<int> deleted = empty_trash(context);
    if (!deleted) return Json{{"success", true}, {"message", "Trash is already empty"}, {"deleted_count", 0}};
    return Json{{"success", true},
                {"message", "Trash emptied - " + std::to_string(*deleted) + " projects permanently deleted"},
                {"deleted_count", *deleted}};
  });
}

}  // namespace

void register_trash_routes(http::Router& router, context::AppContext& context) {
  router.post("/api/project/{dev_project}/trash", [&context](http::Request& r) { return post_trash(context, r); });
  router.post("/api/project/{dev_project}/restore", [&context](http::Request& r) { return post_restore(context, r); });
  router.get("/api/trash", [&context](http::Request&) { return Reply::json(Json{{"trash_items", list_trash(context)}}); });
  router.del("/api/project/{dev_project}/permanent",
             [&context](http::Request& r) { return delete_permanent(context, r); });
  router.del("/api/trash/empty", [&context](http::Request&) { return delete_empty_trash(context); });
  router.get("/api/trash/test", [](http::Request&) { return Reply::json(Json{{"message", "Trash API is working!"}}); });
}

}  // namespace orvex::manage
