/*
 * Decides whether a project can stay keyless and, when an action needs SSH, moves it to the SSH
 * state. The security state comes only from file names under <project>/security. The blotter, a
 * JSON object at <data>/<project>/<blotter name>, is read by get_project_data and rewritten by
 * update_project_data through a temporary file. trigger_ssh_upgrade checks the state, logs,
 * generates keys from a configuration built out of the blotter, and records the new state only
 * after that succeeds. backup_via_api records a GitLab backup's result in the same blotter.
 */
#include "maintenance/ssh_upgrade.h"

#include <iostream>
#include <system_error>

#include "backups/backup_manager.h"
#include "core/text.h"
#include "core/times.h"
#include "creation/ssh_keys.h"
#include "projects/project_config.h"

namespace orvex::maintenance {

namespace {

// Matched exactly and case-sensitively, so "Deploy_to_production" does not trigger an upgrade.
constexpr const char* kUpgradeTriggers[] = {"deploy_to_staging",  "deploy_to_production",  "setup_ci_cd",
                                            "team_collaboration", "advanced_git_workflow", "custom_deployment"};

fs::path blotter_path(const context::AppContext& context, const std::string& dev_project) {
  return context.data / dev_project / projects::kBlotterFileName;
}

bool write_through_temporary(const fs::path& path, const std::string& text) {
  fs::path temporary = path;
  // replace_extension swaps only the last extension, so "orvex_blotter.json" is written as
  // "orvex_blotter.tmp" in the same folder.
  temporary.replace_extension(".tmp");
  std::error_code error;
  try {
    core::write_text_file(temporary, text);
    // The original's permissions are copied onto the temporary file before the rename, so the
    // replaced blotter keeps its mode. A failure of this copy goes into `error` and is ignored.
    fs::permissions(temporary, fs::status(path).permissions(), error);
    fs::rename(temporary, path);
    return true;
  } catch (const std::exception& failure) {
    std::cout << " Error updating project data: " << failure.what() << std::endl;
    // The error-code overload keeps a failing clean-up from throwing out of the catch block.
    fs::remove(temporary, error);
    return false;
  }
}

}  // namespace

std::string get_project_security_state(const fs::path& project_dir) {
  std::error_code error;
  // The error-code overload yields an empty range when the security folder is missing, so such a
  // project is "keyless". Any entry, file or folder, whose name starts with "orvex_" makes it
  // "ssh_ready".
  for (const auto& entry : fs::directory_iterator(project_dir / "security", error)) {
    if (core::starts_with(entry.path().filename().string(), "orvex_")) return "ssh_ready";
  }
  return "keyless";
}

bool should_trigger_ssh_upgrade(const std::string& action) {
  for (const char* trigger : kUpgradeTriggers) {
    if (action == trigger) return true;
  }
  return false;
}

std::optional<Json> get_project_data(const context::AppContext& context, const std::string& dev_project) {
  auto blotter = core::read_json_file(blotter_path(context, dev_project));
  // A blotter that parses to something other than an object, such as an array, is treated like a
  // missing one.
  if (!blotter || !blotter->is_object()) return std::nullopt;
  return blotter;
}

bool update_project_data(const context::AppContext& context, const std::string& dev_project, const Json& fields) {
  const fs::path path = blotter_path(context, dev_project);
  if (!fs::exists(path)) return false;
  std::optional<Json> blotter = get_project_data(context, dev_project);
  if (!blotter) return false;
  // The merge is shallow: {"a": {"x": 1}} replaces the whole stored "a". last_modified is set
  // afterwards, so any value the caller gave for it is overwritten.
  for (const auto& [name, value] : fields.items()) (*blotter)[name] = value;
  (*blotter)["last_modified"] = core::now_iso();
  return write_through_temporary(path, core::dump_json(*blotter));
}

bool generate_ssh_keys_for_project(context::AppContext& context, const std::string& dev_project) {
  std::optional<Json> data = get_project_data(context, dev_project);
  if (!data) {
    std::cout << " No project data found for " << dev_project << std::endl;
    return false;
  }
  std::cout << " DEBUG: Generating SSH keys for " << dev_project << " from its blotter" << std::endl;
  try {
    // Exceptions from building the configuration or from generating keys become false, with the
    // reason printed, so callers only ever see a boolean.
    const bool generated = creation::generate_ssh_keys(context, projects::BlotterProjectConfig::from_blotter(*data));
    std::cout << " DEBUG: SSH key generation returned " << (generated ? "true" : "false") << std::endl;
    return generated;
  } catch (const std::exception& error) {
    std::cout << " SSH key generation failed: " << error.what() << std::endl;
    return false;
  }
}

Json trigger_ssh_upgrade(context::AppContext& context, const std::string& dev_project, const std::string& reason) {
  try {
    // A project that already has keys returns at once, with no log entry and no blotter change.
    if (get_project_security_state(context.data / dev_project) == "ssh_ready") {
      return Json{{"success", true}, {"message", "SSH keys already available"}, {"state", "ssh_ready"}};
    }
    projects::log_message(context, dev_project, " Upgrading to SSH access: " + reason);
    // Keys are generated first, so the blotter says ssh_ready only after generation succeeded.
    if (!generate_ssh_keys_for_project(context, dev_project)) {
      return Json{{"success", false}, {"error", "SSH key generation failed"}};
    }
    update_project_data(context, dev_project,
                        Json{{"security_state", "ssh_ready"}, {"ssh_upgrade_reason", reason},
                             {"ssh_upgrade_date", core::now_iso()}});
    projects::log_message(context, dev_project, " SSH upgrade complete! Advanced features available.");
    return Json{{"success", true},
                {"message", "SSH keys generated! Advanced deployment features now available."},
                {"state", "ssh_ready"},
                {"next_steps", "Update GitLab with your new SSH keys"}};
  } catch (const std::exception& error) {
    // Exceptions raised by the steps above end here and become a logged failure answer.
    projects::log_message(context, dev_project, std::string(" SSH upgrade failed: ") + error.what(), "error");
    return Json{{"success", false}, {"error", std::string("SSH upgrade failed: ") + error.what()}};
  }
}

Json backup_via_api(context::AppContext& context, const std::string& dev_project, const Json& project_data) {
  Json result = backups::create_backup_export_manager(context).backup_to_gitlab(dev_project, project_data);
  if (result["success"].get<bool>()) {
    // A success answer without repo_url records and logs an empty URL.
    const std::string url = result.value("repo_url", std::string());
    update_project_data(context, dev_project,
                        Json{{"api_backup_url", url}, {"last_api_backup", core::now_iso()}, {"backup_method", "api"}});
    projects::log_message(context, dev_project, " API backup complete: " + url);
  } else {
    projects::log_message(context, dev_project, " API backup failed: " + result.value("error", std::string()),
                          "error");
  }
  return result;
}

}  // namespace orvex::maintenance
