#pragma once
// The backup and export manager: exports of a project into a folder the user names,
// numbered backups (a version folder plus its ZIP in the project's backup folder, recorded
// in the history and the blotter), restores of such backups, and the GitLab repository
// backup. Every operation answers a result record and never throws.
#include <filesystem>
#include <optional>
#include <string>

#include "backups/admin_panels.h"
#include "backups/zip_archive.h"
#include "context/app_context.h"
#include "core/json_io.h"

namespace orvex::backups {

using Json = core::Json;
namespace fs = std::filesystem;

inline constexpr const char* kDefaultAdminPanelOption = "dev-only";
// Every copy the manager makes is meant for deployment.
inline constexpr const char* kCopyEnvironment = "prod";

class BackupExportManager {
 public:
  BackupExportManager(fs::path root_dir, fs::path data_dir, int port = 9847,
                      std::string gitlab_default_host = "gitlab.com",
                      std::uint64_t restore_max_bytes = kDefaultExtractLimitBytes);

  // {success, exported_files, export_size, export_path, errors}
  Json export_project(const std::string& dev_project, const fs::path& export_dir,
                      const std::string& admin_panel_option = kDefaultAdminPanelOption);
  // {success, zip_path, zip_filename, zip_size, files_included, backup_dir,
  //  version_backup_dir, version_folder, [trip_zip_path], errors}
  Json create_download_zip(const std::string& dev_project,
                           const std::string& admin_panel_option = kDefaultAdminPanelOption);
  // {success, backups: [{version, filename, date, size, folder_path, zip_path}], errors}
  Json list_backups(const std::string& dev_project) const;
  // {success, backups, total_backups} or {success: false, error}
  Json get_backup_history(const std::string& dev_project) const;
  // {success, auto_backup_created, restored_version, errors, left_out}: left_out names each
  // entry of the archive that was not written (a link leading out) and why.
  Json restore_backup(const std::string& dev_project, const std::string& version);
  // {export_result: {}, download_result, backup_result, overall_success}
  Json export_and_backup(const std::string& dev_project, const fs::path& export_dir,
                         const std::string& admin_panel_option = kDefaultAdminPanelOption);
  // {success, repo_url, files_uploaded} or {success: false, error}. The project data is
  // the blotter's content; read from disk when not given.
  Json backup_to_gitlab(const std::string& dev_project, std::optional<Json> project_data = std::nullopt);

  // The version folder name the next backup of today will get.
  std::string _next_version_folder(const std::string& dev_project) const;
  // Replaces source/src and source/dist by copies of the trip's top-level entries, keeping
  // what the trip never holds (the site export in dist, backup ZIPs, secrets).
  void _sync_trip_to_source(const std::string& dev_project) const;
  // DATA_ROOT/.orvex/security/gitlab_service.json with `_path` added, or nullopt.
  std::optional<Json> _load_gitlab_config() const;

  const fs::path root_dir;
  const fs::path data_dir;
  const int port;
  const std::string gitlab_default_host;
  const AdminPanelCleaner admin_panel_patterns;
  const std::uint64_t restore_max_bytes;  // the most a restored archive may unpack to

 private:
  fs::path project_dir(const std::string& dev_project) const { return data_dir / dev_project; }
  fs::path trip_dir(const std::string& dev_project) const { return data_dir / (dev_project + "_trip"); }
};

// A manager over the context's roots, port and GitLab default host.
BackupExportManager create_backup_export_manager(const context::AppContext& context);

}  // namespace orvex::backups

namespace orvex::backups {

// Looks the namespace up and creates the private repository `repository` in it:
// {success, repo_id, repo_url}; {success: true, repo_id: null, message} when GitLab answers
// 400 (taken to mean the repository exists); else {success: false, error}.
Json _create_or_get_gitlab_repo(const std::string& base, const std::string& namespace_path,
                                const std::string& token, const std::string& repository);

}  // namespace orvex::backups
