/*
 * Builds a project's configuration from its blotter and computes the project's fixed directory
 * layout. It also keeps the per-project log. The form constructor has BlotterBuilder build and
 * save the blotter, then validate_blotter checks it, then fill_fields copies its text fields into
 * members; from_blotter skips the first two steps. The path helpers only compute paths under
 * context.data, and log_message appends to context.logs and echoes one line to stdout.
 */
#include "projects/project_config.h"

#include <iostream>

#include "core/text.h"
#include "core/times.h"
#include "projects/blotter_builder.h"
#include "projects/record_fields.h"

namespace orvex::projects {

Json ProjectPaths::to_json() const {
  return Json{{"project_dir", project_dir.string()},   {"keys_dir", keys_dir.string()},
              {"config_dir", config_dir.string()},     {"environment_dir", environment_dir.string()},
              {"source_dir", source_dir.string()},     {"trip_dir", trip_dir.string()}};
}

// Example: dev_project "a" gives DATA/a, DATA/a/keys and so on, with trip_dir DATA/a_trip, which
// sits beside the project folder rather than under it.
ProjectPaths get_project_paths(const context::AppContext& context, const std::string& dev_project) {
  ProjectPaths paths;
  paths.project_dir = context.data / dev_project;
  paths.keys_dir = paths.project_dir / "keys";
  paths.config_dir = paths.project_dir / "config";
  paths.environment_dir = paths.project_dir / "environment";
  paths.source_dir = paths.project_dir / "source";
  paths.trip_dir = trip_dir_for(context, dev_project);
  return paths;
}

fs::path trip_dir_for(const context::AppContext& context, const std::string& dev_project) {
  return context.data / (dev_project + kTripSuffix);
}

std::string dev_project_for(const context::AppContext& context, const std::string& dev_project) {
  const auto record = context.projects.find(dev_project);
  // A key missing from context.projects, a record that is not an object, or a dev_project that is
  // absent or not text all fall back to the key itself.
  if (record == context.projects.end() || !record->is_object()) return dev_project;
  const auto field = record->find("dev_project");
  if (field == record->end() || !field->is_string()) return dev_project;
  return field->get<std::string>();
}

void log_message(context::AppContext& context, const std::string& dev_project, const std::string& message,
                 const std::string& status) {
  // operator[] creates the entry when the project has no log yet. A null or other non-array value
  // there is replaced by an empty list before appending.
  Json& list = context.logs[dev_project];
  if (!list.is_array()) list = Json::array();
  list.push_back(Json{{"message", message}, {"status", status}, {"timestamp", core::now_iso()}});
  const std::string icon;  // every status prints without one
  std::cout << icon << " [" << dev_project << "] " << message << std::endl;
}

void validate_blotter(const Json& blotter) {
  // Missing names are collected before throwing, so one message lists them all in a fixed order:
  // dev_project, project_type, then gitlab_user. An empty text counts as missing through
  // has_value.
  Json missing = Json::array();
  for (const char* field : {"dev_project", "project_type"}) {
    if (!has_value(blotter, field)) missing.push_back(field);
  }
  // gitlab_user is required only when gitlab_host still has text after trimming, so a host made
  // only of blanks requires nothing.
  if (!core::trim(text_field(blotter, "gitlab_host")).empty() && !has_value(blotter, "gitlab_user")) {
    missing.push_back("gitlab_user");
  }
  if (!missing.empty()) throw ProjectConfigError("Missing required fields: " + quoted_list(missing));
  // The type check runs only once every required field is present, and it is exact and
  // case-sensitive, so "React" is refused.
  const std::string type = text_field(blotter, "project_type");
  if (type != "react" && type != "html" && type != "gallery" && type != "tutorial") {
    throw ProjectConfigError("Invalid project type: " + type);
  }
}

BlotterProjectConfig::BlotterProjectConfig(Json blotter) : blotter_(std::move(blotter)) { fill_fields(); }

BlotterProjectConfig::BlotterProjectConfig(const context::AppContext& context, const Json& form) {
  BlotterBuilder builder(context);
  blotter_ = builder.build_project_blotter(form);
  // The blotter is saved before it is validated, so a refused form still leaves its blotter on
  // disk. The ProjectConfigError then leaves the constructor and no object is made.
  builder.save_project_blotter(blotter_);
  validate_blotter(blotter_);
  fill_fields();
}

BlotterProjectConfig BlotterProjectConfig::from_blotter(Json blotter) { return BlotterProjectConfig(std::move(blotter)); }

// An absent key gives the fallback, but a present value of any type goes through text_of, so a
// null node_version becomes "None", not "20".
void BlotterProjectConfig::fill_fields() {
  dev_project_ = text_field(blotter_, "dev_project");
  project_type_ = text_field(blotter_, "project_type");
  gitlab_host_ = text_field(blotter_, "gitlab_host");
  gitlab_user_ = text_field(blotter_, "gitlab_user");
  owner_email_ = text_field(blotter_, "owner_email");
  staging_project_ = text_field(blotter_, "staging_project");
  prod_project_ = text_field(blotter_, "prod_project");
  staging_url_ = text_field(blotter_, "staging_url");
  prod_url_ = text_field(blotter_, "prod_url");
  repo_type_ = text_field(blotter_, "repo_type", "personal");
  git_remote_ = text_field(blotter_, "git_remote", "origin");
  gitlab_group_ = text_field(blotter_, "gitlab_group");
  node_version_ = text_field(blotter_, "node_version", "20");
  package_manager_ = text_field(blotter_, "package_manager", "npm");
  trip_dir_ = text_field(blotter_, "trip_dir");
}

// An absent key gives an empty text, as DefaultsForABlotterThatLacksTheKeys expects.
std::string BlotterProjectConfig::gitlab_path() const { return text_field(blotter_, "gitlab_path"); }

std::string BlotterProjectConfig::repo_url() const { return text_field(blotter_, "repo_url"); }

}  // namespace orvex::projects
