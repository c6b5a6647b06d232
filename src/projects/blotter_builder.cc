/*
 * Builds the JSON blotter of a new project from a signup form and writes it. The blotter starts as
 * a copy of the base config and then takes the trimmed form fields under their snake_case keys,
 * defaults for absent fields and a derived owner email. The requested dev_project is cleaned and
 * made unique against the data folder and the registry. It is refused when too long or when its
 * trip folder conflicts, and every path and URL is derived from the final name.
 * save_project_blotter writes the result into its project folder, and trace lines go to standard
 * output.
 */
#include "projects/blotter_builder.h"

#include <unistd.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <iostream>

#include "core/fs_util.h"
#include "core/text.h"
#include "core/times.h"
#include "projects/naming.h"
#include "projects/project_config.h"
#include "projects/project_folders.h"
#include "projects/record_fields.h"
#include "projects/registry.h"

namespace orvex::projects {

namespace {

// Pairs a form key with the key it is stored under in the blotter.
struct FormField {
  const char* form_key;
  const char* blotter_key;
};

// Form keys in the order they enter a blotter.
constexpr std::array<FormField, 23> kFormFields{{
    {"projectName", "project_name"},          {"projectType", "project_type"},
    {"devProject", "dev_project"},            {"gitlabHost", "gitlab_host"},
    {"gitlabUser", "gitlab_user"},            {"gitlabGroup", "gitlab_group"},
    {"stagingProject", "staging_project"},    {"stagingUrl", "staging_url"},
    {"prodProject", "prod_project"},          {"prodUrl", "prod_url"},
    {"repoType", "repo_type"},                {"gitRemote", "git_remote"},
    {"ownerEmail", "owner_email"},            {"lhrunSubdomain", "lhrun_sub_domain"},
    {"lhrunCustomDomain", "lhrun_custom_domain"}, {"lhrunShareMode", "lhrun_share_mode"},
    {"lhrunLiveUrl", "lhrun_live_url"},       {"lhrunBuiltUrl", "lhrun_built_url"},
    {"lhrunLiveCommand", "lhrun_live_command"}, {"lhrunBuiltCommand", "lhrun_built_command"},
    {"lhrunAccountType", "lhrun_account_type"}, {"lhrunUser", "lhrun_user"},
    {"lhrunOriginalCommand", "lhrun_original_command"},
}};

std::string host_name() {
  char buffer[HOST_NAME_MAX + 1] = {};
  // Passing one byte less than the buffer keeps its last byte zero, so a truncated name is still
  // terminated; a failing call gives "localhost".
  if (gethostname(buffer, sizeof buffer - 1) != 0) return "localhost";
  return buffer;
}

std::string form_value(const Json& form, const char* key) {
  const auto it = form.find(key);
  // "NOT_FOUND" sets an absent key apart from a key sent empty in the trace.
  return it == form.end() ? "NOT_FOUND" : text_of(*it);
}

void trace_form(const Json& form) {
  Json keys = Json::array();
  for (const auto& item : form.items()) keys.push_back(item.key());
  std::cout << " FORM DEBUG: Raw form_data keys: " << quoted_list(keys) << std::endl;
  std::cout << " FORM DEBUG: projectName value: '" << form_value(form, "projectName") << "'" << std::endl;
  std::cout << " FORM DEBUG: devProject value: '" << form_value(form, "devProject") << "'" << std::endl;
}

// The ssh command that shares a local port through the tunnel service.
std::string tunnel_command(const std::string& domain, int local_port) {
  // Forwards the service's port 80 to the local port: domain <domain> and port 5173 give "ssh -R
  // 80:localhost:5173 nokey@<domain>".
  return "ssh -R 80:localhost:" + std::to_string(local_port) + " nokey@" + domain;
}

}  // namespace

Json load_or_create_base_config(const fs::path& root_dir, int port) {
  const fs::path path = root_dir / kBaseConfigFileName;
  // An existing file is returned as read and never rewritten. An unreadable one throws
  // runtime_error, and bad JSON or a non-object throws MalformedJsonError.
  if (fs::exists(path)) {
    const std::optional<std::string> text = core::read_text_file(path);
    if (!text) throw std::runtime_error("cannot read " + path.string());
    std::string error;
    std::optional<Json> config = core::parse_json(*text, &error);
    if (!config) throw MalformedJsonError(error);
    if (!config->is_object()) throw MalformedJsonError(path.string() + " is not a JSON object");
    return *config;
  }
  const char* user = std::getenv("USER");
  // The port is stored as a string, and these values come from the first run only, since later
  // calls read this file back.
  Json config = {{"orvex_version", "2.0"},
                 {"orvex_port", std::to_string(port)},
                 {"orvex_host", "localhost"},
                 {"orvex_dir", root_dir.string()},
                 {"node_version_recommended", "20"},
                 {"package_manager_default", "npm"},
                 {"trip_suffix", kTripSuffix},
                 {"os_type", "posix"},
                 {"current_user", user ? user : "unknown"},
                 {"hostname", host_name()},
                 {"base_config_created", core::now_iso()}};
  core::write_json_file(path, config);
  std::cout << " Created base config: " << path.string() << std::endl;
  return config;
}

// Loading the base config here means construction throws on a malformed file.
BlotterBuilder::BlotterBuilder(const context::AppContext& context)
    : context_(context),
      data_dir_(context.data_root / "data"),
      port_(context.port()),
      tunnel_domain_(context.settings.tunnel_domain),
      base_config_(load_or_create_base_config(context.data_root, context.port())) {}

void BlotterBuilder::take_form_fields(const Json& form, Json& blotter) const {
  for (const FormField& field : kFormFields) {
    const auto it = form.find(field.form_key);
    if (it == form.end()) continue;
    // Only keys present in the form are taken; non-string values go through text_of before
    // trimming.
    const std::string value = core::trim(text_of(*it));
    blotter[field.blotter_key] = value;
    if (std::string(field.blotter_key) == "project_name") {
      std::cout << " FORM DEBUG: Set project_name='" << value << "')" << std::endl;
    } else if (std::string(field.blotter_key) == "dev_project") {
      std::cout << " FORM DEBUG: Set dev_project='" << value << "')" << std::endl;
    }
  }
}

void BlotterBuilder::apply_defaults(const Json& form, Json& blotter) const {
  const std::string placeholder = "yourapp." + tunnel_domain_ + " (auto-generated)";
  // The built command names 9847 itself: the pages show it as the documented example.
  const std::array<std::pair<const char*, std::string>, 9> defaults{{
      {"repoType", "personal"},
      {"gitRemote", "origin"},
      {"lhrunShareMode", "live"},
      {"lhrunLiveUrl", placeholder},
      {"lhrunBuiltUrl", placeholder},
      {"lhrunLiveCommand", tunnel_command(tunnel_domain_, 5173)},
      {"lhrunBuiltCommand", tunnel_command(tunnel_domain_, 9847)},
      {"lhrunAccountType", "free"},
      {"lhrunUser", "nokey"},
  }};
  for (const auto& [form_key, value] : defaults) {
    // Only absent keys get defaults, so a field sent empty stays empty. Each default is stored
    // under its blotter key, for example lhrunLiveCommand under lhrun_live_command.
    if (form.contains(form_key)) continue;
    for (const FormField& field : kFormFields) {
      if (std::string(field.form_key) == form_key) blotter[field.blotter_key] = value;
    }
  }
  // Set regardless of what the form holds.
  blotter["node_version"] = "18";
  blotter["package_manager"] = "npm";
}

void apply_owner_rule(Json& blotter) {
  if (has_value(blotter, "owner_email")) return;
  const std::string user = core::trim(text_field(blotter, "gitlab_user"));
  const std::string host = core::trim(text_field(blotter, "gitlab_host"));
  if (!user.empty() && !host.empty()) blotter["owner_email"] = user + "@" + host;
}

Json BlotterBuilder::loaded_registry_projects() const {
  try {
    Json registry = load_project_registry(context_);
    if (registry.contains("projects")) return registry["projects"];
  } catch (const std::exception&) {
    // A registry that cannot be loaded names no project.
  }
  return Json::object();
}

void BlotterBuilder::add_computed_fields(Json& blotter, const std::string& d) const {
  const fs::path project_dir = data_dir_ / d;
  const fs::path trip_dir = data_dir_ / (d + kTripSuffix);
  const std::string group = text_field(blotter, "gitlab_group");
  // The group, when set, replaces the user in the repository path, giving repo_url
  // "git@<host>:<group>/demo.git".
  const std::string gitlab_path = !group.empty() ? group : text_field(blotter, "gitlab_user");
  blotter["dev_project"] = d;
  blotter["staging_project"] = d + "-staging";
  blotter["prod_project"] = d + "-prod";
  blotter["project_dir"] = project_dir.string();
  blotter["keys_dir"] = (project_dir / "keys").string();
  blotter["config_dir"] = (project_dir / "config").string();
  blotter["environment_dir"] = (project_dir / "environment").string();
  blotter["source_dir"] = (project_dir / "source").string();
  blotter["trip_folder"] = d + kTripSuffix;
  blotter["trip_dir"] = trip_dir.string();
  blotter["preview_url"] = "http://" + d + ".localhost:" + std::to_string(port_) + "/";
  blotter["dashboard_url"] = "/project/" + d;
  blotter["ssh_config_path"] = (project_dir / "config" / "ssh_config").string();
  blotter["project_file"] = (trip_dir / "project.json").string();
  blotter["blotter_file"] = (project_dir / kBlotterFileName).string();
  blotter["gitlab_path"] = gitlab_path;
  blotter["repo_url"] = "git@" + text_field(blotter, "gitlab_host") + ":" + gitlab_path + "/" + d + ".git";
}

Json BlotterBuilder::build_project_blotter(const Json& form) const {
  Json blotter = base_config_;
  trace_form(form);
  take_form_fields(form, blotter);
  apply_defaults(form, blotter);
  apply_owner_rule(blotter);
  const std::string requested = text_field(blotter, "dev_project");
  std::cout << " CALC DEBUG: Got dev_project from blotter='" << requested << "'" << std::endl;
  // An empty name stops here, before the registry is read or anything is written.
  if (requested.empty()) throw ProjectConfigError("dev_project is required - user must restart signup");
  const Json registry_projects = loaded_registry_projects();
  // Checked before anything is written: a refused name leaves no folder behind. A name too
  // long for a request path could never be reached again, and its trip folder and backup
  // archive names would not fit a file name.
  const auto refuse_long = [](const std::string& name) {
    if (name.size() <= core::kMaxPlainNameBytes) return;
    throw ProjectConfigError("Cannot create project: the name is longer than " +
                             std::to_string(core::kMaxPlainNameBytes) + " characters");
  };
  const std::string cleaned = clean_project_name(requested);
  refuse_long(cleaned);
  // The unique name is checked again, since it may differ from the cleaned one.
  const std::string name = make_unique_project_name(cleaned, data_dir_, registry_projects);
  refuse_long(name);
  // A conflict message, when returned, becomes the error text.
  if (auto conflict = trip_dir_conflict(data_dir_, name, registry_projects)) throw ProjectConfigError(*conflict);
  add_computed_fields(blotter, name);
  // One timestamp for both fields, so a new blotter shows created_at equal to last_modified.
  const std::string now = core::now_iso();
  blotter["blotter_version"] = "2.0";
  blotter["created_at"] = now;
  blotter["last_modified"] = now;
  blotter["status"] = "initialized";
  return blotter;
}

fs::path BlotterBuilder::save_project_blotter(const Json& blotter) const {
  const fs::path project_dir = text_field(blotter, "project_dir");
  // An empty project_dir is refused rather than writing relative to the working directory.
  if (project_dir.empty()) throw std::runtime_error("blotter has no project_dir");
  // Creates missing parents too, and does nothing when the folder exists.
  fs::create_directories(project_dir);
  const fs::path path = project_dir / kBlotterFileName;
  core::write_json_file(path, blotter);
  std::cout << " Saved project blotter: " << path.string() << std::endl;
  return path;
}

}  // namespace orvex::projects
