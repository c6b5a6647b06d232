#pragma once
// The publish settings of a project's environments: kept in the blotter's `ftp` object,
// all fields but the password, which lives in the credential store.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "context/app_context.h"
#include "core/json_io.h"
#include "http/refusal.h"

namespace orvex::publish {

namespace fs = std::filesystem;
using Json = core::Json;

inline constexpr const char* kEnvironmentError = "Environment must be 'prod'";

// Throws http::Refusal(400) unless `env` is "prod".
void require_prod(const std::string& env);

fs::path blotter_path(const context::AppContext& context, const std::string& dev_project);
// The blotter, or http::Refusal(404, "Project not found") when it is missing.
Json read_blotter_or_404(const context::AppContext& context, const std::string& dev_project);

// The blotter's ftp.<env> record, or an empty object.
Json env_settings(const Json& blotter, const std::string& env);

// The record stored for a save body: defaults of the data model, no password.
Json settings_record_from_body(const Json& body);

// Replaces ftp.<env> wholesale and stores (or removes) the password. With
// `keep_saved_password` and no password in the body, the stored one stays.
void save_publish_settings(const context::AppContext& context, const std::string& dev_project,
                           const std::string& env, const Json& body, bool keep_saved_password = false);

// The answer of the settings GET: stored values with the defaults, `has_credentials`.
Json get_publish_settings(const context::AppContext& context, const std::string& dev_project,
                          const std::string& env);

// The password to publish with: the credential store first, then a legacy blotter member.
std::optional<std::string> publish_password(const context::AppContext& context, const std::string& dev_project,
                                            const std::string& env, const Json& settings);

// Whether a password is saved for the environment (store or legacy blotter member).
bool has_saved_password(const context::AppContext& context, const std::string& dev_project, const std::string& env);

}  // namespace orvex::publish
