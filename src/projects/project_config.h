#pragma once
// The project configuration the creation pipeline carries from step to step, the fixed
// layout of a project's directories, and the per-project log.
#include <filesystem>
#include <stdexcept>
#include <string>

#include "context/app_context.h"
#include "core/json_io.h"

namespace orvex::projects {

using Json = core::Json;
namespace fs = std::filesystem;

inline constexpr const char* kTripSuffix = "_trip";
inline constexpr const char* kBlotterFileName = "orvex_blotter.json";

// A form or blotter that cannot make a project; the text is shown to the user as it is.
class ProjectConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A JSON file a step depends on (such as the base configuration) is not valid JSON, or not
// the JSON object it must be. Creation answers it like a refused form.
class MalformedJsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ProjectPaths {
  fs::path project_dir;      // DATA/<dev_project>
  fs::path keys_dir;         // project_dir/keys
  fs::path config_dir;       // project_dir/config
  fs::path environment_dir;  // project_dir/environment
  fs::path source_dir;       // project_dir/source
  fs::path trip_dir;         // DATA/<dev_project>_trip, beside the project, not inside it
  // The same as a map with exactly these keys, paths as text.
  Json to_json() const;
};

// Computes the layout only; nothing on disk is touched.
ProjectPaths get_project_paths(const context::AppContext& context, const std::string& dev_project);
fs::path trip_dir_for(const context::AppContext& context, const std::string& dev_project);

// The `dev_project` of the in-memory record of that key, or the key itself.
std::string dev_project_for(const context::AppContext& context, const std::string& dev_project);

// Appends {message, status, timestamp} to context.logs[dev_project] and prints
// " [<dev_project>] <message>" (the blank stands where an icon once was).
void log_message(context::AppContext& context, const std::string& dev_project, const std::string& message,
                 const std::string& status = "info");

class BlotterProjectConfig {
 public:
  // Builds the blotter from a create-project form (field name -> text), writes it into the
  // new project directory, then validates it. The blotter is written before validation, so
  // a refused form still leaves its directory with the blotter. Throws ProjectConfigError
  // with the message the user sees; other exceptions for file errors.
  BlotterProjectConfig(const context::AppContext& context, const Json& form);

  // A configuration over an existing blotter, without writing or validating anything.
  static BlotterProjectConfig from_blotter(Json blotter);

  const std::string& dev_project() const { return dev_project_; }
  const std::string& project_type() const { return project_type_; }
  const std::string& gitlab_host() const { return gitlab_host_; }
  const std::string& gitlab_user() const { return gitlab_user_; }
  const std::string& owner_email() const { return owner_email_; }
  const std::string& staging_project() const { return staging_project_; }
  const std::string& prod_project() const { return prod_project_; }
  const std::string& staging_url() const { return staging_url_; }
  const std::string& prod_url() const { return prod_url_; }
  const std::string& repo_type() const { return repo_type_; }
  const std::string& git_remote() const { return git_remote_; }
  const std::string& gitlab_group() const { return gitlab_group_; }
  const std::string& node_version() const { return node_version_; }
  const std::string& package_manager() const { return package_manager_; }
  const std::string& trip_dir() const { return trip_dir_; }
  // Read from the blotter on each access.
  std::string gitlab_path() const;
  std::string repo_url() const;

  // A copy of the whole blotter.
  Json to_dict() const { return blotter_; }

 private:
  explicit BlotterProjectConfig(Json blotter);
  void fill_fields();

  Json blotter_;
  std::string dev_project_, project_type_, gitlab_host_, gitlab_user_, owner_email_;
  std::string staging_project_, prod_project_, staging_url_, prod_url_;
  std::string repo_type_, git_remote_, gitlab_group_, node_version_, package_manager_, trip_dir_;
};

using ProjectConfig = BlotterProjectConfig;

// The checks a new blotter must pass; throws ProjectConfigError with
// "Missing required fields: ['...']" or "Invalid project type: ...".
void validate_blotter(const Json& blotter);

}  // namespace orvex::projects
