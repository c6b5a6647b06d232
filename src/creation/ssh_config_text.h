#pragma once
// The texts of the SSH set-up: the per-project ssh_config, the project's section of the
// user-wide ~/.ssh/orvex_config, the include form of ~/.ssh/config and the fallback file
// written when ssh-keygen is missing. Pure functions, so the exact bytes can be tested.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvex::creation {

namespace fs = std::filesystem;

// What the SSH texts are made of for one project and one run.
struct SshLayout {
  std::string dev_project;
  std::string staging_project;
  std::string prod_project;
  std::string host;  // gitlab_host
  std::string staging_url;
  std::string prod_url;
  fs::path keys_dir;
  fs::path source_dir;
  fs::path config_path;                // config_dir/ssh_config
  std::vector<std::string> generated;  // key names whose pairs were made in this run
};

// orvex_{dev}_personal, orvex_{dev}_deploy, then personal/deploy/server for a non-blank
// staging and then production name.
std::vector<std::string> ssh_key_names(const std::string& dev_project, const std::string& staging_project,
                                       const std::string& prod_project);

// "{name}@orvex-{YYYYMMDD}" for a key made on `yyyymmdd`.
std::string ssh_key_comment(const std::string& name, const std::string& yyyymmdd);

// Local time as "YYYY-MM-DD HH:MM:SS", the form the generated headers carry.
std::string local_clock_text();

// config_dir/ssh_config after a key generation; `now` as local_clock_text() gives it.
std::string project_ssh_config_text(const SshLayout& layout, const std::string& now);

// The section appended to ~/.ssh/orvex_config; starts with an empty line.
std::string user_ssh_section_text(const SshLayout& layout, const std::string& now);

// The line that marks a project's section in ~/.ssh/orvex_config.
std::string user_section_marker(const std::string& dev_project);

// Whether some line of `orvex_config` is exactly the project's section marker (a section
// for "site-2" does not count as one for "site").
bool has_user_section(const std::string& orvex_config, const std::string& dev_project);

// Whether a ~/.ssh/config text already includes orvex_config.
bool has_orvex_include(const std::string& user_config);

// The new ~/.ssh/config: the include, then the earlier configuration when there was one.
std::string include_config_text(const std::optional<std::string>& earlier);

// config_dir/ssh_config when ssh-keygen is missing: instructions only.
std::string fallback_ssh_config_text(const std::string& dev_project, const std::string& owner_email);

}  // namespace orvex::creation
