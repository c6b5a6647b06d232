#pragma once
// A project's SSH key pairs for each environment, made with the real ssh-keygen when a
// project is upgraded to SSH access, plus the configuration files that point at them.
#include <filesystem>
#include <string>
#include <vector>

#include "context/app_context.h"
#include "projects/project_config.h"

namespace orvex::creation {

namespace fs = std::filesystem;

struct GeneratedKey {
  std::string name;      // orvex_<project>_<role>
  fs::path private_key;  // keys_dir/<name>, mode 0600
  fs::path public_key;   // keys_dir/<name>.pub, mode 0644
};

// Makes the Ed25519 pairs of the project's environments in keys_dir (earlier pairs of the
// same name are moved aside as <name>.backup_<stamp>), writes config_dir/ssh_config, adds
// the project's section to ~/.ssh/orvex_config and the include to ~/.ssh/config, and
// leaves text copies of the public keys in keys_dir/status. Without ssh-keygen on PATH it
// writes an instructions-only ssh_config instead and still succeeds. Records ssh_status,
// ssh_keys_generated, ssh_keys_failed and files on context.projects[dev_project].
// Returns false when every key failed. Throws on unexpected failures, among them a project
// that has no record in context.projects (noticed only after the keys were made) and an
// unwritable ssh_config.
bool generate_ssh_keys(context::AppContext& context, const projects::BlotterProjectConfig& config);

// Copies the text of each generated public key to keys_dir/status/<name>_pub.txt, for
// download. Failures are logged as a warning and answered false.
bool create_ssh_key_txt_files(context::AppContext& context, const projects::BlotterProjectConfig& config,
                              const std::vector<GeneratedKey>& generated);

}  // namespace orvex::creation
