#pragma once
// Every route that takes input from its path, query or body, as the malformed-input suite
// sends it broken input. Routes with no input at all (lists, shutdown, clean-ups that act
// on the whole data root) have nothing to break and are left out.
#include <string>
#include <vector>

namespace orvex::testing {

enum class Input {
  kNone,  // the path (and query) only
  kForm,  // URL-encoded form fields
  kJson,  // a JSON object
  kText,  // a plain text body
  kFile,  // a multipart upload with the part "file"
};

// How a route answers a request it cannot serve, as documented for it.
enum class Refusals {
  k4xx,        // a 4xx status with {"detail": ...} or {"error": ...}
  kSoft200,    // also 200 with {"success": false, "error": ...} (or a result record's `errors`)
  kErrors500,  // also 500 with {"success": false, "error": ...} for a body it cannot read
};

// `fields` and `query` list "name:kind" words; kind s (text), a (list), o (object),
// b (boolean), i (integer), p (a path inside the project), f (a name filter: any answer
// but 5xx, nothing written); a trailing "!" marks what the route requires. `project` names
// which test project fills {dev_project}/{pid}: html, gallery or tutorial.
struct RouteCase {
  std::string method;
  std::string path;
  Input input = Input::kNone;
  std::string fields = "";
  std::string query = "";
  std::string project = "html";
  Refusals refusals = Refusals::k4xx;
  bool stores_any_json = false;  // documented to store any JSON value it is sent
};

inline const std::vector<RouteCase>& input_routes() {
  static const std::vector<RouteCase> routes = {
      // Pages and the project model
      {"GET", "/project/{dev_project}"},
      {"GET", "/dashboard/project/{dev_project}"},
      {"POST", "/.micro-dot", Input::kText},
      {"GET", "/api/project/{dev_project}"},
      {"GET", "/project/{dev_project}/logs"},
      // Project lists, trash, modules
      {"DELETE", "/api/project/{dev_project}/remove"},
      {"POST", "/api/dashboard/project/{dev_project}/access"},
      {"POST", "/api/project/{dev_project}/switch"},
      {"GET", "/api/storage/check-ghost/{project_name}"},
      {"GET", "/api/projects/filtered", Input::kNone, "", "active_only:b trashed_only:b"},
      {"POST", "/api/project/{dev_project}/module/{module_id}/enable"},
      {"POST", "/api/project/{dev_project}/module/{module_id}/disable"},
      {"DELETE", "/api/project/{dev_project}/permanent"},
      {"POST", "/api/project/{dev_project}/restore"},
      {"POST", "/api/project/{dev_project}/trash"},
      // Time machine of a project
      {"POST", "/api/project/{dev_project}/time-machine/snapshot", Input::kForm, "label:s"},
      {"GET", "/api/project/{dev_project}/time-machine/snapshots"},
      {"POST", "/api/project/{dev_project}/time-machine/restore-file", Input::kForm, "snapshotId:s! filePath:p!"},
      {"POST", "/api/project/{dev_project}/time-machine/milestone/mark", Input::kForm, "snapshotId:s! label:s note:s"},
      {"POST", "/api/project/{dev_project}/time-machine/milestone/unmark", Input::kForm, "snapshotId:s!"},
      {"POST", "/api/project/{dev_project}/time-machine/delete-snapshot", Input::kForm, "snapshotId:s!"},
      {"POST", "/api/project/{dev_project}/time-machine/prune", Input::kForm, "keepLast:i"},
      {"POST", "/api/project/{dev_project}/time-machine/compare-last-two"},
      {"GET", "/api/project/{dev_project}/time-machine/diff-file", Input::kNone, "", "before:s! after:s! path:p!"},
      {"POST", "/api/project/{dev_project}/time-machine/save-report-last-two"},
      {"POST", "/api/project/{dev_project}/time-machine/undo-last-restore", Input::kForm, "filePath:p!"},
      // Time machine of the system's own files
      {"POST", "/api/orvex/time-machine/restore-file", Input::kForm, "snapshotId:s! filePath:p!"},
      {"POST", "/api/orvex/time-machine/undo-last-restore", Input::kForm, "filePath:p!"},
      {"POST", "/api/orvex/time-machine/milestone/mark", Input::kForm, "snapshotId:s! label:s note:s"},
      {"POST", "/api/orvex/time-machine/milestone/unmark", Input::kForm, "snapshotId:s!"},
      {"POST", "/api/orvex/time-machine/delete-snapshot", Input::kForm, "snapshotId:s!"},
      {"POST", "/api/orvex/time-machine/prune", Input::kForm, "keepLast:i"},
      {"GET", "/api/orvex/time-machine/diff-file", Input::kNone, "", "before:s! after:s! path:p!"},
      {"GET", "/api/orvex/time-machine/reports/{file_name}"},
      // Site tools
      {"GET", "/api/project/{dev_project}/admin-panels/active"},
      {"POST", "/api/project/{dev_project}/admin-panels/add", Input::kJson, "panel_type:s!", "", "html", Refusals::kErrors500},
      {"POST", "/api/project/{dev_project}/admin-panels/remove", Input::kJson, "panel_type:s!", "", "html", Refusals::kErrors500},
      {"GET", "/api/project/{dev_project}/seo-analysis"},
      {"POST", "/api/project/{dev_project}/update-meta-tags", Input::kJson, "", "", "html", Refusals::kErrors500},
      {"POST", "/api/project/{dev_project}/update-social-tags", Input::kJson, "", "", "html", Refusals::kErrors500},
      {"POST", "/api/project/{dev_project}/update-breakpoints", Input::kJson, "", "", "html", Refusals::kErrors500},
      {"POST", "/update-palette", Input::kJson, "css:s! filename:p!"},
      // Page builders (the HTML builder finds its project in the Host header)
      {"POST", "/api/html-builder/save", Input::kJson, "modules:a settings:o", "", "html", Refusals::kErrors500},
      {"POST", "/api/html-builder/save-pages", Input::kJson, "pages:o current_page:s", "", "html", Refusals::kErrors500},
      {"POST", "/api/html-builder/export-pages", Input::kJson, "pages:o!", "", "html", Refusals::kErrors500},
      {"POST", "/api/html-builder/{dev_project}/export-static", Input::kNone, "", "", "html", Refusals::kErrors500},
      {"GET", "/api/tutorial/{dev_project}/data", Input::kNone, "", "", "tutorial", Refusals::kErrors500},
      {"POST", "/api/tutorial/{dev_project}/save", Input::kJson, "", "", "tutorial", Refusals::kErrors500},
      {"PUT", "/api/tutorial/{dev_project}/content/save", Input::kJson, "", "", "tutorial", Refusals::kErrors500},
      {"GET", "/api/tutorial/{dev_project}/nodes", Input::kNone, "", "", "tutorial", Refusals::kErrors500},
      {"PUT", "/api/tutorial/{dev_project}/nodes/{node_id}", Input::kJson, "updates:o", "", "tutorial", Refusals::kErrors500},
      {"PUT", "/api/tutorial/{dev_project}/nodes/{node_id}/convert", Input::kJson, "type:s", "", "tutorial", Refusals::kErrors500},
      {"POST", "/api/tutorial/{dev_project}/nodes/{node_id}/connections", Input::kJson, "target_node_id:s! type:s", "",
       "tutorial", Refusals::kErrors500},
      {"DELETE", "/api/tutorial/{dev_project}/nodes/{node_id}/connections/{target_node_id}", Input::kNone, "", "",
       "tutorial", Refusals::kErrors500},
      {"GET", "/api/tutorial/{dev_project}/dropbox/key-info", Input::kNone, "", "", "tutorial", Refusals::kErrors500},
      {"POST", "/api/tutorial/{dev_project}/upload-background", Input::kFile, "", "", "tutorial", Refusals::kErrors500},
      {"PUT", "/api/tutorial/{dev_project}/background/update", Input::kJson, "", "", "tutorial", Refusals::kErrors500},
      {"DELETE", "/api/tutorial/{dev_project}/background/remove", Input::kNone, "", "", "tutorial", Refusals::kErrors500},
      {"GET", "/api/tutorial/{dev_project}/dropbox/status", Input::kNone, "", "", "tutorial", Refusals::kErrors500},
      {"POST", "/api/tutorial/{dev_project}/dropbox/disconnect", Input::kNone, "", "", "tutorial", Refusals::kErrors500},
      // Media: Dropbox and image hosting (no account is connected in the test's HOME)
      {"GET", "/api/project/{dev_project}/dropbox/list", Input::kNone, "", "path:s"},
      {"POST", "/api/gallery/{dev_project}/generate-data", Input::kJson, "folder_path:s", "", "gallery"},
      {"POST", "/api/project/{dev_project}/dropbox/direct-link", Input::kJson, "path:s!"},
      {"POST", "/api/project/{dev_project}/dropbox/get-temp-link", Input::kJson, "path:s!"},
      {"POST", "/api/images/upload-imgbb", Input::kFile, "", "", "html", Refusals::kErrors500},
      {"POST", "/api/project/{dev_project}/images/track", Input::kJson,
       "url:s! source:s filename:s uploaded_date:s"},
      {"POST", "/api/project/{dev_project}/images/upload-local", Input::kFile, "", "", "html", Refusals::kErrors500},
      {"GET", "/api/project/{dev_project}/images/list"},
      {"GET", "/api/project/{dev_project}/dropbox/key-info"},
      {"GET", "/api/project/{dev_project}/dropbox/status"},
      {"GET", "/api/project/{dev_project}/dropbox/token"},
      {"GET", "/auth/dropbox/start/{dev_project}"},
      {"GET", "/auth/dropbox/callback", Input::kNone, "", "code:s state:s"},
      {"POST", "/api/project/{dev_project}/dropbox/disconnect"},
      {"POST", "/api/project/{dev_project}/dropbox/save-key", Input::kJson, "app_key:s"},
      // Backups, export and maintenance
      {"POST", "/api/utilities/export/{dev_project}", Input::kNone, "", "export_path:s!"},
      {"POST", "/api/project/{dev_project}/export-and-backup"},
      {"POST", "/api/project/{dev_project}/create-backup"},
      {"GET", "/api/project/{dev_project}/backups"},
      {"GET", "/api/project/{dev_project}/backup-history"},
      {"GET", "/api/project/{dev_project}/backup-next-version"},
      {"GET", "/api/project/{dev_project}/download"},
      {"POST", "/api/project/{dev_project}/restore/{version}", Input::kNone, "", "", "html", Refusals::kSoft200},
      {"GET", "/api/project/{dev_project}/folder-sizes", Input::kNone, "", "top:i"},
      {"GET", "/api/utilities/cleanup-ssh/preview", Input::kNone, "", "dev_project:f"},
      {"POST", "/api/utilities/cleanup-ssh", Input::kNone, "", "dev_project:f"},
      {"POST", "/api/project/{pid}/backup-via-api"},
      {"POST", "/api/project/{pid}/upgrade-to-ssh", Input::kForm, "trigger_reason:s!"},
      // Galleries and waypoints
      {"GET", "/api/gallery/{dev_project}/template/{template_type}", Input::kNone, "", "gutter:i", "gallery"},
      {"GET", "/api/gallery/{dev_project}/export", Input::kNone, "", "", "gallery"},
      {"GET", "/api/gallery/{dev_project}/photos", Input::kNone, "", "", "gallery"},
      {"GET", "/api/gallery/{dev_project}/data", Input::kNone, "", "", "gallery"},
      {"PUT", "/api/gallery/{dev_project}/photos/reorder", Input::kJson, "photo_order:a photos:a", "", "gallery", Refusals::kSoft200},
      {"PUT", "/api/gallery/{dev_project}/photos/update", Input::kJson, "updates:a", "", "gallery", Refusals::kSoft200},
      {"PUT", "/api/gallery/{dev_project}/photos/update-subpoints", Input::kJson, "filename:s! sub-points:a", "",
       "gallery", Refusals::kSoft200},
      {"POST", "/api/gallery/{dev_project}/save", Input::kJson, "", "", "gallery", Refusals::kErrors500, true},
      {"GET", "/api/gallery/{dev_project}/waypoints/{filename}", Input::kNone, "", "", "gallery", Refusals::kSoft200},
      {"PUT", "/api/gallery/{dev_project}/waypoints/save", Input::kJson, "filename:s! waypoints:a", "", "gallery", Refusals::kSoft200},
      {"PUT", "/api/gallery/{dev_project}/trip/update", Input::kJson, "trip:o", "", "gallery", Refusals::kSoft200},
      {"PUT", "/api/gallery/{dev_project}/metadata/update", Input::kJson, "metadata:o", "", "gallery", Refusals::kSoft200},
      {"PUT", "/api/gallery/{dev_project}/locations/update", Input::kJson, "locations:o", "", "gallery", Refusals::kSoft200},
      {"GET", "/api/waypoint-universe/related/{waypoint_id}"},
      {"GET", "/api/waypoint-universe/search", Input::kNone, "", "query:s! limit:i"},
      {"POST", "/api/waypoint-universe/import", Input::kJson, "gallery_data:o! gallery_id:s user_id:s", "", "html", Refusals::kErrors500},
      // Publishing (no host or account is configured: every case must end before the network)
      {"GET", "/api/project/{dev_project}/ftp-credentials/{env}"},
      {"GET", "/api/project/{dev_project}/ftp-password-status/{env}"},
      {"GET", "/api/project/{dev_project}/publish-progress"},
      {"GET", "/api/project/{dev_project}/sftp-public-key/{env}"},
      {"POST", "/api/project/{dev_project}/sftp-public-key/{env}"},
      {"POST", "/api/project/{dev_project}/ftp-credentials/{env}", Input::kJson},
      {"POST", "/api/project/{dev_project}/publish/{env}", Input::kJson},
      {"GET", "/api/project/{dev_project}/check-edit-access", Input::kNone, "", "edit_token:s"},
      {"GET", "/api/project/{dev_project}/edit-token-status"},
      {"GET", "/api/project/{dev_project}/get-edit-token"},
      {"POST", "/api/project/{dev_project}/build"},
      {"POST", "/api/project/{dev_project}/build-and-update"},
      {"POST", "/api/project/{dev_project}/deploy"},
      {"POST", "/api/project/{dev_project}/generate-edit-token", Input::kJson, "passphrase:s!", "", "html", Refusals::kErrors500},
      {"POST", "/api/project/{dev_project}/save-and-publish", Input::kJson, "token:s! passphrase:s!", "", "html", Refusals::kErrors500},
      // Preview switches
      {"GET", "/api/project/{dev_project}/live-reload"},
      {"POST", "/api/project/{dev_project}/live-reload", Input::kJson, "enabled:b"},
      // Tester programme
      {"POST", "/api/tester/opt-in", Input::kJson, "", "", "html", Refusals::kErrors500},
  };
  return routes;
}

}  // namespace orvex::testing
