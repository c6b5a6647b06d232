/*
 * Runs project creation end to end. create_complete_project turns the form into a
 * BlotterProjectConfig, seeds the in-memory record in context.projects and copies the type's
 * starter into data/<dev>. It then fills placeholders and either copies a built dist to the trip
 * folder or configures the project without one, before running configure_git and writing the
 * blotter file. Every step reads and writes the same record through record_of, so
 * create_project_structure must run first. A step failure marks the record failed and yields a
 * failure result, and exceptions are caught at the top and turned into an error result.
 */
#include "creation/pipeline.h"

#include <optional>

#include "core/fs_util.h"
#include "core/times.h"
#include "creation/git_setup.h"
#include "creation/placeholders.h"
#include "projects/project_folders.h"
#include "projects/registry.h"

namespace orvex::creation {

using projects::BlotterProjectConfig;
using projects::log_message;

namespace {

// Returns a reference into context.projects, so writes through it change the live record that
// later steps and the blotter file see.
Json& record_of(context::AppContext& context, const std::string& dev_project) {
  return context.projects[dev_project];
}

// Marks the record failed without removing it, so the partial record stays in memory and can be
// returned to the caller.
void fail_record(context::AppContext& context, const std::string& dev_project) {
  record_of(context, dev_project)["status"] = "failed";
}

// The {"error": text} shape a CreationResult carries when no project record is returned.
Json error_data(const std::string& text) {
  Json data = Json::object();
  data["error"] = text;
  return data;
}

// The built site goes to the trip folder, which the preview serves.
void copy_dist_to_trip(context::AppContext& context, const BlotterProjectConfig& config, const fs::path& dist) {
  const std::string& dev_project = config.dev_project();
  const fs::path trip = projects::trip_dir_for(context, dev_project);
  // Never merge a site into another project's folder (naming refuses such a name first).
  if (projects::is_project_folder(trip)) throw std::runtime_error(trip.string() + " is another project's folder");
  log_message(context, dev_project, " Copying dist to trip folder for preview");
  // copy_tree creates the trip folder before merging, so files already there that dist lacks are
  // kept.
  copy_tree(dist, trip);
  log_message(context, dev_project, " Updating CURRENT_PROJECT placeholders");
  // Runs the same replacement over the copied files, including snippet injection into index pages
  // for the project type.
  replace_current_project_placeholders(trip, dev_project, config.project_type(), context.static_dir);
  log_message(context, dev_project, " Trip folder ready: " + trip.string());
}

// Without a built dist the project is made ready directly: gallery metadata for the gallery type,
// then preview fields, project_meta.json and a registry save. configure_git has not run yet at
// this point, so the meta's has_git reads the record as it stands before Git setup.
void configure_without_dist(context::AppContext& context, const BlotterProjectConfig& config, const fs::path& source) {
  const std::string& dev_project = config.dev_project();
  log_message(context, dev_project, " No dist folder found: " + (source / "dist").string());
  if (config.project_type() == "gallery") configure_gallery_template(context, config, source);
  record_of(context, dev_project)["template_configured"] = true;
  log_message(context, dev_project, " Template configured successfully");
  setup_project_preview(context, config);
  generate_project_dashboard_integration(context, config);
  projects::save_project_registry(context);
}

// Merges the starter into the project folder; a copy error is logged, marks the record failed and
// returns false instead of throwing.
bool copy_starter(context::AppContext& context, const std::string& dev_project, const fs::path& starter,
                  const fs::path& project_dir) {
  try {
    core::merge_copy_tree(starter, project_dir);
  } catch (const std::exception& error) {
    log_message(context, dev_project, std::string(" Template copy failed: ") + error.what(), "error");
    fail_record(context, dev_project);
    return false;
  }
  log_message(context, dev_project, " Complete template copied");
  return true;
}

}  // namespace

// Maps the four known types to their starter folders under code_root; any other type gives an
// empty path, which setup_project_template reports as Template not found.
fs::path template_dir_for(const context::AppContext& context, const std::string& project_type) {
  if (project_type == "react") return context.code_root / "orvex_react_project_source";
  if (project_type == "html") return context.code_root / "orvex_html_project_source";
  if (project_type == "tutorial") return context.code_root / "orvex_tutorial_project_source";
  if (project_type == "gallery") return context.code_root / "orvex_gallery_multi_project_source";
  return {};
}

void copy_tree(const fs::path& source, const fs::path& destination) {
  fs::create_directories(destination);
  core::merge_copy_tree(source, destination);
}

bool create_project_structure(context::AppContext& context, const BlotterProjectConfig& config) {
  const std::string& dev_project = config.dev_project();
  log_message(context, dev_project, " Initializing project: " + dev_project);
  // Replaces any earlier in-memory record under this name with the config's dictionary; every
  // later step writes into this record.
  context.projects[dev_project] = config.to_dict();
  log_message(context, dev_project, " Project initialized successfully");
  return true;
}

bool setup_project_template(context::AppContext& context, const BlotterProjectConfig& config) {
  const std::string& dev_project = config.dev_project();
  try {
    log_message(context, dev_project, " Setting up " + config.project_type() + " template");
    const fs::path starter = template_dir_for(context, config.project_type());
    std::error_code error;
    // An empty path from template_dir_for and a missing folder both fail here; the error_code
    // overload keeps is_directory from throwing on a filesystem error.
    if (starter.empty() || !fs::is_directory(starter, error)) {
      log_message(context, dev_project, " Template not found: " + starter.string(), "error");
      fail_record(context, dev_project);
      return false;
    }
    const fs::path project_dir = context.data / dev_project;
    if (!copy_starter(context, dev_project, starter, project_dir)) return false;

    const fs::path source = project_dir / "source";
    log_message(context, dev_project, " Updating CURRENT_PROJECT placeholders in source");
    // Placeholders are filled over all of source, dist included, before the dist check, so a dist
    // inside source is already updated when it is copied.
    if (fs::exists(source, error)) {
      replace_current_project_placeholders(source, dev_project, config.project_type(), context.static_dir);
    }
    // The starter's dist decides the route: a built site goes to the trip folder, otherwise the
    // project is configured directly.
    if (fs::exists(source / "dist", error)) {
      copy_dist_to_trip(context, config, source / "dist");
    } else {
      configure_without_dist(context, config, source);
    }
    return true;
  } catch (const std::exception& error) {
    log_message(context, dev_project, std::string(" Template setup failed: ") + error.what(), "error");
    fail_record(context, dev_project);
    return false;
  }
}

void configure_gallery_template(context::AppContext& context, const BlotterProjectConfig& config,
                                const fs::path& source_dir) {
  const std::string& dev_project = config.dev_project();
  const fs::path data_file = source_dir / "gallery-data.json";
  // Gallery metadata that came with the starter is kept as it is; only a missing file is
  // generated.
  if (fs::exists(data_file)) {
    log_message(context, dev_project, " Gallery metadata present in template");
    return;
  }
  Json gitlab = Json::object();
  gitlab["host"] = config.gitlab_host();
  gitlab["path"] = config.gitlab_path();
  gitlab["staging_url"] = config.staging_url();
  gitlab["prod_url"] = config.prod_url();
  Json data = Json::object();
  data["dev_project"] = dev_project;
  data["gallery_type"] = "standard";
  data["created_at"] = core::now_iso();
  data["available_templates"] = Json::array({"timeline", "mystery-dots", "grid-gallery"});
  data["default_template"] = "timeline";
  data["photos"] = Json::array();
  data["locations"] = Json::object();
  data["dropbox_connected"] = false;
  data["gitlab_info"] = gitlab;
  core::write_json_file(data_file, data);
  log_message(context, dev_project, " Gallery metadata created");
}

bool setup_project_preview(context::AppContext& context, const BlotterProjectConfig& config) {
  const std::string& dev_project = config.dev_project();
  Json& record = record_of(context, dev_project);
  const std::string preview_url = "http://" + dev_project + ".localhost:" + std::to_string(context.port()) + "/";
  record["preview_url"] = preview_url;
  record["trip_folder"] = dev_project + projects::kTripSuffix;
  log_message(context, dev_project, " Preview ready at " + preview_url);
  return true;
}

bool generate_project_dashboard_integration(context::AppContext& context, const BlotterProjectConfig& config) {
  const std::string& dev_project = config.dev_project();
  const Json& record = record_of(context, dev_project);
  Json features = Json::object();
  features["has_admin"] = config.project_type() == "react";
  features["has_logs"] = true;
  features["has_deployment"] = true;
  // value with a default gives an empty string when git_status is absent, so has_git is then
  // false.
  features["has_git"] = record.value("git_status", "") == "configured";
  Json meta = Json::object();
  meta["dev_project"] = dev_project;
  meta["project_type"] = config.project_type();
  meta["preview_url"] = record.value("preview_url", "");
  meta["created_at"] = core::now_iso();
  meta["orvex_parent"] = context.data_root.string();
  meta["dashboard_features"] = features;
  // project_meta.json lands in the project's source folder next to the starter files.
  core::write_json_file(context.data / dev_project / "source" / "project_meta.json", meta);
  log_message(context, dev_project, " Dashboard integration created");
  return true;
}

// Returns success with the record, or failure with either the record after a template failure or
// {"error": text}. Form errors give an empty dev_project, since no config could name the project;
// an exception of another type gives "unknown" instead.
CreationResult create_complete_project(context::AppContext& context, const Json& form) {
  std::optional<BlotterProjectConfig> config;
  try {
    config.emplace(context, form);
  } catch (const projects::ProjectConfigError& error) {
    return {false, "", error_data(error.what())};
  } catch (const projects::MalformedJsonError& error) {
    return {false, "", error_data(error.what())};
  } catch (const Json::exception& error) {
    return {false, "", error_data(error.what())};
  } catch (const std::exception& error) {
    return {false, "unknown", error_data(error.what())};
  }
  const std::string dev_project = config->dev_project();
  try {
    log_message(context, dev_project, " Starting project creation: " + dev_project);
    create_project_structure(context, *config);
    // A template failure returns the record itself, whose status the failing step has already set
    // to failed.
    if (!setup_project_template(context, *config)) return {false, dev_project, record_of(context, dev_project)};
    // configure_git's result is ignored: a Git failure is logged there but does not stop creation.
    configure_git(context, *config);
    // The blotter file is written from the record as it stands now, before status and completed_at
    // are set below.
    const fs::path blotter = context.data / dev_project / projects::kBlotterFileName;
    core::write_json_file(blotter, record_of(context, dev_project));
    log_message(context, dev_project, " Complete project metadata saved to " + blotter.string());
    // The trip folder is created even when no dist was copied into it.
    fs::create_directories(projects::trip_dir_for(context, dev_project));
    Json& record = record_of(context, dev_project);
    record["status"] = "completed";
    record["completed_at"] = core::now_iso();
    log_message(context, dev_project, " Project creation completed successfully!");
    return {true, dev_project, record};
  } catch (const std::exception& error) {
    // Malformed JSON is answered like a refused form, without a log line.
    const bool malformed = dynamic_cast<const projects::MalformedJsonError*>(&error) != nullptr ||
                           dynamic_cast<const Json::exception*>(&error) != nullptr;
    // The record is only touched if it exists, since the exception may come before
    // create_project_structure seeds it.
    if (context.projects.contains(dev_project)) {
      fail_record(context, dev_project);
      if (!malformed) log_message(context, dev_project, std::string(" Unexpected error: ") + error.what(), "error");
    }
    return {false, malformed ? "" : dev_project, error_data(error.what())};
  }
}

}  // namespace orvex::creation
