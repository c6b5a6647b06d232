#pragma once
// Maintenance actions of the utilities page: removing the SSH artefacts the workbench left
// in the user's SSH folder, removing demo and test projects, and facts about the
// installation. Built afresh for each request; never throws.
#include <filesystem>
#include <optional>
#include <string>

#include "core/json_io.h"

namespace orvex::maintenance {

using Json = core::Json;
namespace fs = std::filesystem;

class ORVEXUtilities {
 public:
  // ssh_dir is <home>/.ssh.
  ORVEXUtilities(fs::path code_root, fs::path data_root, fs::path home);

  // {cleaned_keys, cleaned_configs, errors}. With a project, only its key files and Host
  // blocks; without, everything named after the workbench.
  Json cleanup_ssh_keys(const std::optional<std::string>& dev_project = std::nullopt) const;
  // {removed_projects, removed_trips, freed_space, errors}
  Json cleanup_demo_projects() const;
  // What the two clean-ups would delete, without deleting anything, so the page can ask
  // first: {key_files, host_blocks} and {projects, trips, bytes}.
  Json preview_ssh_cleanup(const std::optional<std::string>& dev_project = std::nullopt) const;
  Json preview_demo_cleanup() const;
  // {platform, runtime_version, orvex_code_root, orvex_data_root, data_directory,
  //  projects_count, trips_count, total_size, available_commands, ssh_keys_count[, error]}
  Json get_system_info() const;

  const fs::path code_root;
  const fs::path data_root;
  const fs::path data_dir;
  const fs::path ssh_dir;
};

// Whether the SSH folder's file `name` is one of the workbench's key files: any name
// containing "orvex" without a project; with one, orvex_<project> followed by nothing, a
// key role ("_..."), an extension, or the staging or production suffix. The project name
// is plain text (no wildcards).
bool is_ssh_cleanup_candidate(const std::string& name, const std::optional<std::string>& dev_project);

// Whether a "Host ..." line names one of the project's generated aliases (with a project)
// or mentions the workbench in any letter case (without one).
bool is_workbench_host_line(const std::string& line, const std::optional<std::string>& dev_project);

// The config text without the matching Host blocks (each up to and including its first
// blank line); *removed counts them.
std::string remove_host_blocks(const std::string& config, const std::optional<std::string>& dev_project,
                               int* removed);

// A demo folder name: demo, test, sample, example or temp, bounded on each side by the
// name's ends or a character that is not a letter (case ignored).
bool is_demo_name(const std::string& name);

}  // namespace orvex::maintenance
