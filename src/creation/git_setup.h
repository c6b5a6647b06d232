#pragma once
// Makes a project's source folder a fresh Git repository with the project's remote, using
// the real git. Without git it leaves GIT_SETUP.md with the manual steps instead.
#include <string>

#include "context/app_context.h"
#include "projects/project_config.h"

namespace orvex::creation {

// Sets git_status ("configured" or "skipped") and, when skipped, git_instructions on
// context.projects[dev_project]. Returns false only when `git init` fails or something
// unexpected happens (both logged); a missing git is a success with instructions written.
// Never throws.
bool configure_git(context::AppContext& context, const projects::BlotterProjectConfig& config);

// The GIT_SETUP.md text for a project.
std::string git_setup_text(const std::string& dev_project, const std::string& source_dir,
                           const std::string& config_dir, const std::string& repo_url);

// The core.sshCommand value that makes git use the project's ssh_config. The path is
// quoted for the shell git runs the command through when it holds anything but plain
// path characters.
std::string ssh_command_value(const std::string& ssh_config_path);

}  // namespace orvex::creation
