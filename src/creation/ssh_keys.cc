/*
 * Generates a project's SSH key pairs with ssh-keygen and records the outcome on the project's
 * in-memory record. generate_ssh_keys builds an SshLayout from the configuration and project
 * paths, then checks that ssh-keygen can be found. It runs ssh-keygen once per name from
 * ssh_key_names, first moving any earlier pair aside, and collects successes and failures in a
 * KeyRun. Only when at least one key was made does it write the project ssh_config, set up the
 * user files, store paths and counts on the record, copy the public keys to status/ and log a
 * summary.
 */
#include "creation/ssh_keys.h"

#include <stdexcept>
#include <system_error>

#include "core/json_io.h"
#include "core/run_command.h"
#include "core/times.h"
#include "creation/ssh_config_text.h"
#include "creation/ssh_user_config.h"
#include "projects/record_fields.h"

namespace orvex::creation {

namespace {

using core::Json;
using projects::log_message;

// Filled by generate_one_key during one pass: the keys whose ssh-keygen run succeeded, and the
// names whose run failed or threw.
struct KeyRun {
  std::vector<GeneratedKey> generated;
  std::vector<std::string> failed;
};

// Collects what the later steps and the config texts need into one value, so they never go back to
// the configuration. The project ssh_config sits in config_dir, not beside the keys. generated
// stays empty until generate_key_pairs fills it.
SshLayout make_layout(const context::AppContext& context, const projects::BlotterProjectConfig& config) {
  const projects::ProjectPaths paths = projects::get_project_paths(context, config.dev_project());
  SshLayout layout;
  layout.dev_project = config.dev_project();
  layout.staging_project = config.staging_project();
  layout.prod_project = config.prod_project();
  layout.host = config.gitlab_host();
  layout.staging_url = config.staging_url();
  layout.prod_url = config.prod_url();
  layout.keys_dir = paths.keys_dir;
  layout.source_dir = paths.source_dir;
  layout.config_path = paths.config_dir / "ssh_config";
  return layout;
}

// Returns a reference into context.projects, so callers change the live record. Throws when the
// project is absent, or when its record is not a JSON object.
Json& project_record(context::AppContext& context, const std::string& dev_project) {
  const auto found = context.projects.find(dev_project);
  if (found == context.projects.end() || !found->is_object()) {
    throw std::runtime_error("Project not in memory: " + dev_project);
  }
  return *found;
}

// Decides by a search-path lookup. A miss and an exception from the lookup are both logged and
// both answer false, so the caller falls back instead of failing.
bool ssh_keygen_available(context::AppContext& context, const std::string& dev) {
  try {
    if (core::which("ssh-keygen")) return true;
    log_message(context, dev, " SSH command check failed: ssh-keygen not found on the search path");
  } catch (const std::exception& e) {
    log_message(context, dev, std::string(" SSH test exception: ") + e.what());
  }
  return false;
}

// Returns true (or throws), so a missing tool counts as a finished, skipped set-up. The fallback
// file is written before the record is looked up.
bool skip_without_ssh_keygen(context::AppContext& context, const projects::BlotterProjectConfig& config,
                             const SshLayout& layout) {
  const std::string& dev = layout.dev_project;
  log_message(context, dev, " SSH tools not available - skipping SSH key generation", "warning");
  log_message(context, dev, " Install ssh-keygen if you plan to use GitLab integration");
  core::write_text_file(layout.config_path, fallback_ssh_config_text(dev, config.owner_email()));
  Json& record = project_record(context, dev);
  record["ssh_status"] = "skipped";
  // files is replaced whole, so key paths left from an earlier run are dropped from the record.
  record["files"] =
      Json{{"ssh_config", layout.config_path.string()},
           {"ssh_instructions", "SSH tools not available - install openssh for GitLab integration"}};
  return true;
}

// A free backup name; a second run within the same second must not overwrite (and so
// lose) the private key the first one moved aside.
fs::path free_backup_path(const fs::path& key) {
  // If <key>.backup_S already exists, or its .pub does, the loop tries <key>.backup_S_2, then _3,
  // and so on, until neither name is taken. Both names are checked because the pair is moved
  // together.
  const std::string base = key.string() + ".backup_" + core::stamp();
  fs::path candidate = base;
  for (int n = 2; fs::exists(candidate) || fs::exists(candidate.string() + ".pub"); ++n) {
    candidate = base + "_" + std::to_string(n);
  }
  return candidate;
}

// A lone .pub with no private key is not moved. The .pub follows the private key to the same
// backup name plus .pub, so the two backup files still match.
void back_up_existing_key(context::AppContext& context, const std::string& dev, const fs::path& key) {
  if (!fs::exists(key)) return;
  log_message(context, dev, " Key exists, backing up: " + key.filename().string(), "warning");
  const fs::path backup = free_backup_path(key);
  fs::rename(key, backup);
  const fs::path pub = key.string() + ".pub";
  if (fs::exists(pub)) fs::rename(pub, backup.string() + ".pub");
}

// The private key is set to 0600 and the public key to 0644. Errors go into an ignored error_code,
// so a refused chmod never turns a key that was made into a failure.
void set_key_permissions(const GeneratedKey& key) {
  std::error_code ignored;
  fs::permissions(key.private_key, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace,
                  ignored);
  fs::permissions(
      key.public_key,
      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read,
      fs::perm_options::replace, ignored);
}

// Runs ssh-keygen quietly for an Ed25519 key with an empty passphrase (-N "") and a comment built
// from the name and date. Any throw, including one from the backup rename, records the name as
// failed and lets the remaining names still run.
void generate_one_key(context::AppContext& context, const SshLayout& layout, const std::string& name,
                      const std::string& date, KeyRun& run) {
  const std::string& dev = layout.dev_project;
  try {
    const GeneratedKey key{name, layout.keys_dir / name, layout.keys_dir / (name + ".pub")};
    back_up_existing_key(context, dev, key.private_key);
    const core::CommandResult result =
        core::run_command({"ssh-keygen", "-q", "-t", "ed25519", "-f", key.private_key.string(), "-N", "",
                           "-C", ssh_key_comment(name, date)});
    // On failure the command's output goes into the error log, so the reason ssh-keygen gave is
    // kept.
    if (result.success) {
      set_key_permissions(key);
      run.generated.push_back(key);
      log_message(context, dev, "   Generated: " + name);
    } else {
      run.failed.push_back(name);
      log_message(context, dev, "   Failed: " + name + " - " + result.output, "error");
    }
  } catch (const std::exception& e) {
    run.failed.push_back(name);
    log_message(context, dev, "   Exception generating " + name + ": " + e.what(), "error");
  }
}

// The folder holds private keys: only the user may list or read it.
void restrict_keys_dir(const fs::path& keys_dir) {
  std::error_code ignored;
  // Only an existing folder is tightened; a missing keys_dir is not created here.
  if (fs::is_directory(keys_dir, ignored)) {
    fs::permissions(keys_dir, fs::perms::owner_all, fs::perm_options::replace, ignored);
  }
}

// Tightens keys_dir before any key is written, then tries every name in order. One name's failure
// does not stop the rest. The successful names are copied into layout.generated for the later
// steps that receive layout.
KeyRun generate_key_pairs(context::AppContext& context, SshLayout& layout) {
  const std::vector<std::string> names =
      ssh_key_names(layout.dev_project, layout.staging_project, layout.prod_project);
  log_message(context, layout.dev_project,
              " Generating " + std::to_string(names.size()) + " SSH keys for all environments");
  restrict_keys_dir(layout.keys_dir);
  // Every key made in this run carries the same date prefix in its comment.
  const std::string date = core::stamp().substr(0, 8);
  KeyRun run;
  for (const std::string& name : names) generate_one_key(context, layout, name, date, run);
  for (const GeneratedKey& key : run.generated) layout.generated.push_back(key.name);
  return run;
}

// files is rebuilt from scratch: ssh_config, plus <name>_private and <name>_public for each
// generated key. Failed names appear only in the count. For example, three names with one failure
// give ssh_keys_generated 2, ssh_keys_failed 1 and five entries in files.
void record_generation(context::AppContext& context, const SshLayout& layout, const KeyRun& run) {
  Json& record = project_record(context, layout.dev_project);
  Json files{{"ssh_config", layout.config_path.string()}};
  for (const GeneratedKey& key : run.generated) {
    files[key.name + "_private"] = key.private_key.string();
    files[key.name + "_public"] = key.public_key.string();
  }
  record["ssh_status"] = "generated";
  record["ssh_keys_generated"] = run.generated.size();
  record["ssh_keys_failed"] = run.failed.size();
  record["files"] = std::move(files);
}

void log_summary(context::AppContext& context, const SshLayout& layout, const KeyRun& run) {
  const std::string& dev = layout.dev_project;
  log_message(context, dev, " SSH key generation complete!");
  log_message(context, dev, " Generated " + std::to_string(run.generated.size()) + " keys successfully");
  if (!run.failed.empty()) {
    log_message(context, dev, " Failed: " + std::to_string(run.failed.size()) + " keys", "warning");
  }
  log_message(context, dev, " SSH config: " + layout.config_path.string());
}

}  // namespace

// The order matters. Config files are written only after at least one key exists, and both config
// texts get the same `now`. setup_user_ssh_config catches its own failures, but write_text_file
// and record_generation can throw out of this function. The result of the .txt copies is ignored.
bool generate_ssh_keys(context::AppContext& context, const projects::BlotterProjectConfig& config) {
  SshLayout layout = make_layout(context, config);
  const std::string& dev = layout.dev_project;
  log_message(context, dev, " Checking SSH key generation");
  if (!ssh_keygen_available(context, dev)) return skip_without_ssh_keygen(context, config, layout);

  const KeyRun run = generate_key_pairs(context, layout);
  // A partial failure only warns; the call still returns true while at least one key was
  // generated.
  if (!run.failed.empty()) {
    log_message(context, dev, " Some SSH keys failed to generate: " + projects::quoted_list(Json(run.failed)),
                "warning");
  }
  if (run.generated.empty()) {
    log_message(context, dev, " All SSH key generation failed", "error");
    return false;
  }
  const std::string now = local_clock_text();
  core::write_text_file(layout.config_path, project_ssh_config_text(layout, now));
  setup_user_ssh_config(context, layout, now);
  record_generation(context, layout, run);
  create_ssh_key_txt_files(context, config, run.generated);
  log_summary(context, layout, run);
  return true;
}

// Skips any public key no longer on disk. An unreadable one throws, which ends the loop, so later
// keys get no copy and the call answers false.
bool create_ssh_key_txt_files(context::AppContext& context, const projects::BlotterProjectConfig& config,
                              const std::vector<GeneratedKey>& generated) {
  const std::string& dev = config.dev_project();
  try {
    const fs::path status_dir = projects::get_project_paths(context, dev).keys_dir / "status";
    fs::create_directories(status_dir);
    for (const GeneratedKey& key : generated) {
      if (!fs::exists(key.public_key)) continue;
      const auto text = core::read_text_file(key.public_key);
      if (!text) throw std::runtime_error("cannot read " + key.public_key.string());
      core::write_text_file(status_dir / (key.name + "_pub.txt"), *text);
    }
    log_message(context, dev, " Created .txt versions of SSH keys in status/");
    return true;
  } catch (const std::exception& e) {
    log_message(context, dev, std::string(" Failed to create .txt key files: ") + e.what(), "warning");
    return false;
  }
}

}  // namespace orvex::creation
