#pragma once
// Keyless projects and their upgrade to SSH access: the security state derived from the
// project folder, the actions that need SSH, the upgrade itself, the API backup that needs
// no key, and the small blotter operations they share.
#include <filesystem>
#include <optional>
#include <string>

#include "context/app_context.h"
#include "core/json_io.h"

namespace orvex::maintenance {

using Json = core::Json;
namespace fs = std::filesystem;

// "ssh_ready" when <project>/security holds an entry whose name begins with "orvex_",
// else "keyless".
std::string get_project_security_state(const fs::path& project_dir);

// Whether `action` is one of the actions that need SSH access.
bool should_trigger_ssh_upgrade(const std::string& action);

// The blotter's content; nullopt when it is missing or unreadable.
std::optional<Json> get_project_data(const context::AppContext& context, const std::string& dev_project);

// Merges `fields` into the blotter with last_modified now, through <blotter>.tmp and one
// rename. False when there is no blotter, it is not JSON (left untouched) or the write
// failed (the temporary file is removed).
bool update_project_data(const context::AppContext& context, const std::string& dev_project, const Json& fields);

// Generates the project's keys from a configuration made of its blotter. False when there
// is no blotter or the generation failed.
bool generate_ssh_keys_for_project(context::AppContext& context, const std::string& dev_project);

// {success, message, state[, next_steps]} or {success: false, error}. Never throws.
Json trigger_ssh_upgrade(context::AppContext& context, const std::string& dev_project, const std::string& reason);

// The GitLab backup of a project with the given blotter content; on success the blotter
// records api_backup_url, last_api_backup and backup_method. Logs either way.
Json backup_via_api(context::AppContext& context, const std::string& dev_project, const Json& project_data);

}  // namespace orvex::maintenance
