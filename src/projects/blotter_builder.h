#pragma once
// Turns a create-project form into a project's first blotter and writes it.
#include <filesystem>
#include <string>

#include "context/app_context.h"
#include "core/json_io.h"

namespace orvex::projects {

using Json = core::Json;
namespace fs = std::filesystem;

inline constexpr const char* kBaseConfigFileName = "orvex_base_config.json";

// DATA_ROOT/orvex_base_config.json as it stands, or a new one written on first use (then
// never updated). Throws MalformedJsonError when the file exists but is not a JSON object,
// and std::runtime_error when it cannot be read.
Json load_or_create_base_config(const fs::path& root_dir, int port);

class BlotterBuilder {
 public:
  // Uses the context's DATA_ROOT, PORT and tunnel domain; the registry it checks names
  // against is loaded from the context's DATA. Loads (or first creates) the base config.
  explicit BlotterBuilder(const context::AppContext& context);

  // The blotter for `form` (field name -> text), not yet written. Throws
  // ProjectConfigError("dev_project is required - user must restart signup") when the
  // form's identifier is missing or empty, and with the reason when the name's trip
  // directory would be another project's folder or the other way round.
  Json build_project_blotter(const Json& form) const;

  // Creates the blotter's project_dir and writes the blotter there; returns its path.
  fs::path save_project_blotter(const Json& blotter) const;

  const Json& base_config() const { return base_config_; }

 private:
  void take_form_fields(const Json& form, Json& blotter) const;
  void apply_defaults(const Json& form, Json& blotter) const;
  void add_computed_fields(Json& blotter, const std::string& dev_project) const;
  Json loaded_registry_projects() const;

  const context::AppContext& context_;
  fs::path data_dir_;
  int port_;
  std::string tunnel_domain_;
  Json base_config_;
};

// When the blotter has no owner e-mail and has both a GitLab user and host, the owner
// becomes "{gitlab_user}@{gitlab_host}".
void apply_owner_rule(Json& blotter);

}  // namespace orvex::projects
