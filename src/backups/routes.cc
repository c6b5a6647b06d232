// Handlers of the backup manager: parse, call a fresh manager, answer its record.
#include "backups/routes.h"

#include <vector>

#include "backups/backup_manager.h"
#include "core/text.h"
#include "http/refusal.h"
#include "projects/project_config.h"
#include "projects/record_fields.h"

namespace orvex::backups {

namespace {

using http::Reply;

Reply post_export(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  const std::string export_path = request.query("export_path");
  // The admin panel option falls back to kDefaultAdminPanelOption when the query omits it.
  const std::string option = request.query_or("admin_panel_option", kDefaultAdminPanelOption);
  return Reply::json(
      create_backup_export_manager(context).export_project(dev_project, export_path, option));
}

Reply post_export_and_backup(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  const std::string option = request.query_or("admin_panel_option", kDefaultAdminPanelOption);
  // An empty export path is passed, so this route takes no export_path query as post_export does.
  Json result = create_backup_export_manager(context).export_and_backup(dev_project, "", option);
  // Only the log level depends on overall_success; the manager's record goes back unchanged
  // whichever way it went.
  if (result["overall_success"].get<bool>()) {
    projects::log_message(context, dev_project, " Export and backup completed");
  } else {
    projects::log_message(context, dev_project, " Export/backup had issues", "warning");
  }
  return Reply::json(result);
}

Reply post_create_backup(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  const Json result = create_backup_export_manager(context).create_download_zip(dev_project);
  // A failed build answers 500 with only a generic error, not the manager's errors, unlike
  // get_download.
  if (!result["success"].get<bool>()) {
    // This one answer has always carried `success` too.
    return Reply::json(Json{{"success", false}, {"error", "Backup creation failed"}}, 500);
  }
  // Only these four fields of the manager's record reach the client; zip_path and the rest stay on
  // the server.
  Json answer = {{"success", true},
                 {"version_folder", result["version_folder"]},
                 {"files_included", result["files_included"]},
                 {"zip_filename", result["zip_filename"]}};
  // Links that lead out of the project are left out of the archive, and said so.
  if (result.contains("left_out") && !result["left_out"].empty()) answer["left_out"] = result["left_out"];
  return Reply::json(answer);
}

Reply get_backups(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  return Reply::json(create_backup_export_manager(context).list_backups(dev_project));
}

Reply get_backup_history(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  return Reply::json(create_backup_export_manager(context).get_backup_history(dev_project));
}

Reply post_restore(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  // The version comes from param, not name_param as the project does.
  const std::string& version = request.param("version");
  const Json result = create_backup_export_manager(context).restore_backup(dev_project, version);
  if (result["success"].get<bool>()) {
    // auto_backup_created is logged as "none" whenever it is not a string, for example when no
    // automatic backup was made.
    const Json& automatic = result["auto_backup_created"];
    projects::log_message(context, dev_project,
                          " Restored to version " + version + " (auto-backup: " +
                              (automatic.is_string() ? automatic.get<std::string>() : "none") + ")");
  } else {
    projects::log_message(context, dev_project,
                          " Restore failed: " + projects::quoted_list(result["errors"]), "error");
  }
  return Reply::json(result);
}

// The ZIP is written to disk by the backup and streamed from there, never held whole.
Reply get_download(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  // Each download builds a new ZIP through the manager, which may add a version to the project's
  // backup folder.
  const Json result = create_backup_export_manager(context).create_download_zip(dev_project);
  if (!result["success"].get<bool>()) {
    std::vector<std::string> errors;
    for (const Json& error : result["errors"]) errors.push_back(error.get<std::string>());
    // With no errors in the record the message reads "Export failed: Unknown error"; otherwise
    // they are joined by ", ".
    const std::string text = errors.empty() ? "Unknown error" : core::join(errors, ", ");
    return Reply::json(Json{{"error", "Export failed: " + text}}, 500);
  }
  const std::string file_name = result["zip_filename"];
  projects::log_message(context, dev_project, " Project exported: " + file_name);
  Reply reply = Reply::send_file(result["zip_path"].get<std::string>(), file_name);
  reply.content_type = "application/zip";
  return reply;
}

// A numbered backup's ZIP, for the workbench's own page: no mount serves the backup folder.
Reply get_backup_file(context::AppContext& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  const std::string& zip_file = request.name_param("zip_file");
  // The file name comes straight from the route, so the checks below decide whether it may be
  // served.
  const fs::path zip_path = context.data / dev_project / "backup" / zip_file;
  std::error_code error;
  // For project "site", "site-2024-05-01_v2.0.zip" passes the name checks. symlink_status makes a
  // link count as not regular, so a link placed in the backup folder is never followed.
  const bool listed = core::starts_with(zip_file, dev_project + "-") && core::ends_with(zip_file, ".zip") &&
                      fs::is_regular_file(fs::symlink_status(zip_path, error));
  // Any failed check, including a missing file, gives the same 404.
  if (!listed) throw http::Refusal(404, "Backup not found");
  Reply reply = Reply::send_file(zip_path, zip_file);
  reply.content_type = "application/zip";
  return reply;
}

}  // namespace

void register_backup_routes(http::Router& router, context::AppContext& context) {
  // Routes in this group pass AnswerForm::kError to the group, and each gives its own OnFailure
  // prefix for the failure message.
  http::RouteGroup group(router, http::AnswerForm::kError);
  group.post("/api/utilities/export/{dev_project}", [&context](http::Request& r) { return post_export(context, r); },
             http::OnFailure("Export failed: "));
  group.post("/api/project/{dev_project}/export-and-backup",
             [&context](http::Request& r) { return post_export_and_backup(context, r); },
             http::OnFailure("Export and backup failed: "));
  group.post("/api/project/{dev_project}/create-backup",
             [&context](http::Request& r) { return post_create_backup(context, r); },
             http::OnFailure("Backup creation failed: "));
  group.get("/api/project/{dev_project}/backups", [&context](http::Request& r) { return get_backups(context, r); },
            http::OnFailure("Failed to list backups: "));
  group.get("/api/project/{dev_project}/backup-history",
            [&context](http::Request& r) { return get_backup_history(context, r); },
            http::OnFailure("Failed to get backup history: "));
  group.post("/api/project/{dev_project}/restore/{version}",
             [&context](http::Request& r) { return post_restore(context, r); }, http::OnFailure("Restore failed: "));
  group.get("/api/project/{dev_project}/download", [&context](http::Request& r) { return get_download(context, r); },
            http::OnFailure("Download failed: "));
  // This second group uses AnswerForm::kDetail and its routes give no OnFailure prefix.
  http::RouteGroup files(router, http::AnswerForm::kDetail);
  // For the page's restore confirmation: the name the automatic backup will get.
  files.get("/api/project/{dev_project}/backup-next-version", [&context](http::Request& r) {
    const std::string& dev_project = r.name_param("dev_project");
    // Only reads the name the next version folder would get.
    return Reply::json(
        Json{{"version_folder", create_backup_export_manager(context)._next_version_folder(dev_project)}});
  });
  files.get("/api/project/{dev_project}/backup-file/{zip_file}",
            [&context](http::Request& r) { return get_backup_file(context, r); });
}

}  // namespace orvex::backups
