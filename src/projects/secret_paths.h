#pragma once
// Files under DATA that hold secrets and are never served (by /files or by a preview), and
// the manager's archives, which are handed out only by the workbench's own routes.
#include <filesystem>
#include <string>

namespace orvex::projects {

// True for a path (relative to DATA) that must answer 404 as if it did not exist:
// anything under a `keys` folder except <project>/keys/status/, anything under `tokens` or
// `security`, every orvex_blotter.json, a project's <p>/<p>.json edit configuration, and
// environment files (`.env`, `.env.*`) anywhere.
bool is_secret_data_path(const std::filesystem::path& relative);

// The backup manager's archives: anything in a project's <p>/backup/ folder, and the ZIP
// copies <p>-<YYYY-MM-DD>_v<n>.zip at the top of its trip folder <p>_trip/.
bool is_manager_archive_path(const std::filesystem::path& relative);

// A backup's ZIP name, "<dev_project>-<YYYY-MM-DD>_v<n>.zip", the version a number such as
// 2.0 or 12: the name of the ZIPs in the backup folder and of their copies in the trip.
bool is_version_zip_of(const std::string& dev_project, const std::string& name);

// What the /files mount and the previews never serve: secrets and the manager's archives.
bool is_unserved_data_path(const std::filesystem::path& relative);

}  // namespace orvex::projects
