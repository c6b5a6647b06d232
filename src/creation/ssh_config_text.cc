/*
 * Builds the SSH texts as plain strings from an SshLayout. Key paths follow
 * keys_dir/orvex_<owner>_<role>, and host_block renders one Host entry. git_blocks, environment
 * sections and instructions_text compose these into the per-project file, while
 * user_ssh_section_text uses aliases carrying project names for the shared user file. Staging and
 * production sections appear only when environment_generated finds one of their keys among the
 * keys made in this run. The remaining functions name keys, stamp comments and times, detect
 * existing sections and includes, and build the include and fallback texts.
 */
#include "creation/ssh_config_text.h"

#include <ctime>

#include "core/text.h"

namespace orvex::creation {

namespace {

// A comment line of 76 equals signs that frames each section title.
const std::string kRule = "# " + std::string(76, '=') + "\n";

// Whitespace-only names count as absent throughout, the same as empty ones.
bool blank(const std::string& text) { return core::trim(text).empty(); }

// Example: owner site and role deploy give keys_dir/orvex_site_deploy.
std::string key_path(const SshLayout& layout, const std::string& owner, const std::string& role) {
  return (layout.keys_dir / ("orvex_" + owner + "_" + role)).string();
}

// IdentitiesOnly yes makes ssh offer only the named key to this host.
std::string host_block(const std::string& alias, const std::string& host_name, const std::string& user,
                       const std::string& identity) {
  return "Host " + alias + "\n    HostName " + host_name + "\n    User " + user + "\n    IdentityFile " +
         identity + "\n    IdentitiesOnly yes\n";
}

// Blocks are separated by one empty line.
std::string blocks_text(const std::vector<std::string>& blocks) { return core::join(blocks, "\n"); }

// An environment gets its sections only when one of its keys was made in this run. A blank
// environment name is never "made": its prefix alone would match every key of the project.
bool environment_generated(const SshLayout& layout, const std::string& environment) {
  if (blank(environment)) return false;
  for (const std::string& name : layout.generated) {
    // Example: environment site-staging matches the generated name orvex_site-staging_deploy.
    if (core::starts_with(name, "orvex_" + environment)) return true;
  }
  return false;
}

// The personal and deploy blocks of one environment: aliases "{host}{infix}-personal" and
// "{host}{infix}-deploy" over the environment owner's keys.
std::vector<std::string> git_blocks(const SshLayout& layout, const std::string& infix,
                                    const std::string& owner) {
  // Without a host there are no git blocks, so a section may hold only a server block or nothing
  // under its title.
  if (blank(layout.host)) return {};
  return {
      host_block(layout.host + infix + "-personal", layout.host, "git", key_path(layout, owner, "personal")),
      host_block(layout.host + infix + "-deploy", layout.host, "git", key_path(layout, owner, "deploy"))};
}

// Each section opens with an empty line and a ruled title, followed by its blocks joined by empty
// lines.
std::string environment_section(const std::string& title, std::vector<std::string> blocks) {
  return "\n" + kRule + "# " + title + "\n" + kRule + blocks_text(blocks);
}

// The deploy-key copying steps for one staging or production project.
std::string deploy_hint(const SshLayout& layout, const std::string& name) {
  return "#\n#    - Copy: " + key_path(layout, name, "deploy") +
         ".pub\n#    - Add to GitLab Project: " + name + "\n#    - Title: \"ORVEX Deploy - " + name + "\"\n";
}

// Always lists the development project's personal and deploy keys; deploy hints follow for
// non-blank staging and production names whether or not their keys were made in this run.
std::string instructions_text(const SshLayout& layout) {
  const std::string& dev = layout.dev_project;
  std::string out = kRule + "# GITLAB SETUP INSTRUCTIONS\n" + kRule + "#\n";
  out += "# 1. ADD PERSONAL KEYS TO YOUR GITLAB ACCOUNT:\n";
  out += "#    - Copy: " + key_path(layout, dev, "personal") + ".pub\n";
  out += "#    - Go to: GitLab  Settings  SSH Keys\n";
  out += "#    - Title: \"ORVEX Personal - " + dev + "\"\n";
  out += "#\n# 2. ADD DEPLOY KEYS TO YOUR GITLAB PROJECTS:\n";
  out += "#    - Copy: " + key_path(layout, dev, "deploy") + ".pub\n";
  out += "#    - Go to: GitLab Project  Settings  Repository  Deploy Keys\n";
  out += "#    - Title: \"ORVEX Deploy - " + dev + "\"\n";
  out += "#    -  Check \"Write access allowed\" if you need push access\n";
  if (!blank(layout.staging_project)) out += deploy_hint(layout, layout.staging_project);
  if (!blank(layout.prod_project)) out += deploy_hint(layout, layout.prod_project);
  return out;
}

// Blocks of a staging or production environment in the per-project file.
std::vector<std::string> project_environment_blocks(const SshLayout& layout, const std::string& infix,
                                                    const std::string& owner, const std::string& url) {
  std::vector<std::string> blocks = git_blocks(layout, infix, owner);
  // A non-blank URL adds a server block whose alias and HostName are both the URL, logging in as
  // deploy with the owner's server key.
  if (!blank(url)) blocks.push_back(host_block(url, url, "deploy", key_path(layout, owner, "server")));
  return blocks;
}

// The same for the user-wide file, whose aliases carry the project names.
std::string user_environment_section(const SshLayout& layout, const std::string& label,
                                     const std::string& owner, const std::string& url,
                                     const std::string& server_alias) {
  // The infix is -<owner>, so aliases read <host>-<owner>-personal and stay distinct between
  // projects in the shared file; the server alias comes from the caller.
  std::vector<std::string> blocks = git_blocks(layout, "-" + owner, owner);
  if (!blank(url))
    blocks.push_back(host_block(server_alias, url, "deploy", key_path(layout, owner, "server")));
  return "\n# " + label + " - " + owner + "\n" + blocks_text(blocks);
}

}  // namespace

// Example: dev site, staging site-stg and a blank prod give five names: two for site and three for
// site-stg.
std::vector<std::string> ssh_key_names(const std::string& dev_project, const std::string& staging_project,
                                       const std::string& prod_project) {
  std::vector<std::string> names{"orvex_" + dev_project + "_personal", "orvex_" + dev_project + "_deploy"};
  for (const std::string& environment : {staging_project, prod_project}) {
    if (blank(environment)) continue;
    for (const char* role : {"_personal", "_deploy", "_server"})
      names.push_back("orvex_" + environment + role);
  }
  return names;
}

std::string ssh_key_comment(const std::string& name, const std::string& yyyymmdd) {
  return name + "@orvex-" + yyyymmdd;
}

// localtime_r fills the caller's struct rather than a shared one, and the 32-byte buffer holds the
// 19-character result.
std::string local_clock_text() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &parts);
  return buffer;
}

// The header shows how to point git at this file. The development section needs only a host, while
// staging and production also need a key made in this run.
std::string project_ssh_config_text(const SshLayout& layout, const std::string& now) {
  const std::string& dev = layout.dev_project;
  std::string out = "# SSH Config for " + dev + "\n# Generated by ORVEX Project Generator - " + now +
                    "\n# Project: " + dev + "\n# GitLab Host: " + layout.host +
                    "\n#\n# USAGE INSTRUCTIONS:\n# To use these keys with git in your project:\n# cd " +
                    layout.source_dir.string() + "\n# git config core.sshCommand 'ssh -F " +
                    layout.config_path.string() + "'\n";
  if (!blank(layout.host))
    out += environment_section("DEVELOPMENT ENVIRONMENT", git_blocks(layout, "-dev", dev));
  if (environment_generated(layout, layout.staging_project)) {
    out += environment_section(
        "STAGING ENVIRONMENT",
        project_environment_blocks(layout, "-staging", layout.staging_project, layout.staging_url));
  }
  if (environment_generated(layout, layout.prod_project)) {
    out += environment_section(
        "PRODUCTION ENVIRONMENT",
        project_environment_blocks(layout, "-prod", layout.prod_project, layout.prod_url));
  }
  return out + instructions_text(layout);
}

std::string user_ssh_section_text(const SshLayout& layout, const std::string& now) {
  const std::string& dev = layout.dev_project;
  // The marker line follows the opening rule, and has_user_section looks for exactly that line.
  std::string out = "\n" + kRule + user_section_marker(dev) + "\n# Generated: " + now + "\n" + kRule;
  if (!blank(layout.host))
    out += "\n# Development - " + dev + "\n" + blocks_text(git_blocks(layout, "-" + dev, dev));
  if (environment_generated(layout, layout.staging_project)) {
    out += user_environment_section(layout, "Staging", layout.staging_project, layout.staging_url,
                                    "staging-" + dev);
  }
  if (environment_generated(layout, layout.prod_project)) {
    out +=
        user_environment_section(layout, "Production", layout.prod_project, layout.prod_url, "prod-" + dev);
  }
  return out;
}

std::string user_section_marker(const std::string& dev_project) { return "# # Project: " + dev_project; }

bool has_user_section(const std::string& orvex_config, const std::string& dev_project) {
  const std::string marker = user_section_marker(dev_project);
  // Lines are compared whole after dropping a trailing carriage return, so files with CRLF endings
  // match too.
  for (std::string line : core::split(orvex_config, '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == marker) return true;
  }
  return false;
}

bool has_orvex_include(const std::string& user_config) {
  // Either the home-relative or the bare include form counts, found anywhere in the text.
  return user_config.find("Include ~/.ssh/orvex_config") != std::string::npos ||
         user_config.find("Include orvex_config") != std::string::npos;
}

// With no earlier configuration only the include and an empty line are written; otherwise the
// earlier text follows unchanged after a comment line.
std::string include_config_text(const std::optional<std::string>& earlier) {
  std::string out = "# ORVEX SSH Configuration Include\nInclude ~/.ssh/orvex_config\n\n";
  if (earlier) out += "# Original user configuration below:\n" + *earlier;
  return out;
}

// Lists ssh-keygen commands only for the development project's personal and deploy keys.
std::string fallback_ssh_config_text(const std::string& dev_project, const std::string& owner_email) {
  std::string out =
      "# SSH Config for " + dev_project + "\n#\n# SSH tools not installed when project was created.\n";
  out += "# To generate SSH keys for GitLab:\n";
  out += "# 1. Install openssh: brew install openssh (Mac) or apt install openssh-client (Ubuntu)\n";
  out += "# 2. Run the ORVEX generator again to create keys automatically\n#\n# Manual key generation:\n";
  for (const char* role : {"_personal", "_deploy"}) {
    out += "# ssh-keygen -t ed25519 -C \"" + owner_email + "\" -f orvex_" + dev_project + role + "\n";
  }
  return out;
}

}  // namespace orvex::creation
