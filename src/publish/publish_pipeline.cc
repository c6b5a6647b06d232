/*
 * Runs one publish of a project to its production server by FTP or SFTP. publish_project reads
 * every setting into a Target, claims the project's progress record, and calls run_publish.
 * run_publish may first consolidate images, then connects through run_by_ftp or run_by_sftp,
 * unless a dry run needs no server, and hands the connected RemoteSite to prepare and
 * send_and_delete. A Run carries the plan, drift, removals and recorder between these steps. After
 * a real transfer, finished or failed, the recorder's manifest is saved. progress_end is called on
 * every path out of publish_project once the record is claimed.
 */
#include "publish/publish_pipeline.h"

#include <malloc.h>

#include <functional>
#include <iostream>
#include <optional>

#include "core/loop_lock.h"
#include "core/text.h"
#include "core/times.h"
#include "projects/project_config.h"
#include "publish/ftp_upload.h"
#include "publish/ignore_rules.h"
#include "publish/image_consolidation.h"
#include "publish/progress.h"
#include "publish/publish_settings.h"
#include "publish/remote_names.h"
#include "publish/remote_sessions.h"
#include "publish/server_check.h"
#include "publish/sftp_keys.h"
#include "publish/transfer_guard.h"

namespace orvex::publish {

namespace {

void say(const std::string& line) { std::cout << line << std::endl; }

// Everything the upload needs, read under the loop lock before anything is sent.
struct Target {
  std::string dev_project, env, protocol;
  fs::path project_dir, upload_folder;
  Json settings;
  std::string host, username, remote_path, prod_url;
  // Only a starting value; read_target sets the real port from the settings.
  int port = 21;
  bool sftp = false;
  std::vector<std::string> patterns;
  int stall_seconds = kDefaultStallSeconds;
};

// Returns the fallback when the field is missing or is not a string, so a numeric host or path is
// ignored.
std::string text_or(const Json& object, const char* name, const std::string& fallback) {
  const auto found = object.find(name);
  return found != object.end() && found->is_string() ? found->get<std::string>() : fallback;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A port stored as a number or as its text.
int port_of(const Json& settings, int fallback) {
  const auto found = settings.find("port");
  if (found == settings.end()) return fallback;
  if (found->is_number_integer()) return found->get<int>();
  if (found->is_string()) {
    try {
      return std::stoi(found->get<std::string>());
    } catch (const std::exception&) {
    }
  }
  return fallback;
}

// HTML projects publish their exported upload-to-live folder and every other type publishes its
// built trip folder. A missing folder is a 400 that tells which step to run first.
fs::path upload_folder_for(const context::AppContext& context, const std::string& dev_project, const Json& blotter) {
  const std::string type = text_or(blotter, "project_type", "html");
  if (type == "html") {
    const fs::path folder = context.data / dev_project / "source" / "dist" / "upload-to-live";
    if (!fs::is_directory(folder)) {
      throw http::Refusal(400, "upload-to-live folder not found. Run 'Export Static Site' first before publishing.");
    }
    return folder;
  }
  const fs::path trip = projects::trip_dir_for(context, dev_project);
  if (!fs::is_directory(trip)) throw http::Refusal(400, "Project not built yet. Run build first.");
  return trip;
}

// Every check that can refuse with 400 or 404 runs here, before any progress record is claimed.
// Settings are always read from the prod block, and env is used only in messages.
Target read_target(const context::AppContext& context, const std::string& dev_project, const std::string& env) {
  require_prod(env);
  Target t;
  const Json blotter = read_blotter_or_404(context, dev_project);
  t.dev_project = dev_project;
  t.env = env;
  t.project_dir = context.data / dev_project;
  t.upload_folder = upload_folder_for(context, dev_project, blotter);
  t.patterns = load_ftpignore(t.project_dir);
  t.settings = env_settings(blotter, "prod");
  if (t.settings.empty()) throw http::Refusal(400, "FTP/SFTP not configured for " + env);
  t.protocol = text_or(t.settings, "protocol", "ftp");
  t.sftp = t.protocol == "sftp";
  t.host = text_or(t.settings, "host", "");
  t.username = text_or(t.settings, "username", "");
  t.port = port_of(t.settings, t.sftp ? 22 : 21);
  t.remote_path = text_or(t.settings, "remote_path", "/");
  // Path normalisation: "" becomes "/" and "www" becomes "/www".
  if (t.remote_path.empty()) t.remote_path = "/";
  if (t.remote_path[0] != '/') t.remote_path = "/" + t.remote_path;
  t.prod_url = text_or(t.settings, "prod_url", "");
  t.stall_seconds = stall_seconds_setting();
  return t;
}

void maybe_consolidate(const context::AppContext& context, const Target& t, const PublishOptions& options,
                       Json& answer_extra) {
  // An address of only spaces counts as no production URL.
  const bool has_url = !core::trim(t.prod_url).empty();
  if (!options.consolidate_images || !has_url) {
    if (has_url) say("  Production URL set but image consolidation not requested - keeping external URLs as-is");
    return;
  }
  say(" Production URL detected: " + t.prod_url);
  say(" User requested image consolidation - downloading external images...");
  // Any failure here is printed and the publish goes on. answer_extra gets its keys only on
  // success, so the answer then carries no image counts.
  try {
    const Json result = consolidate_images_to_production(t.upload_folder, t.prod_url, t.project_dir,
                                                         context.settings.imgbb_image_host,
                                                         context.settings.fetch_allowed_hosts);
    say(" Consolidated " + std::to_string(result["images_consolidated"].get<int>()) + " images!");
    answer_extra["images_consolidated"] = result["images_consolidated"];
    answer_extra["images_skipped"] = result["images_skipped"];
  } catch (const std::exception& e) {
    say("  Image consolidation failed (continuing with publish): " + std::string(e.what()));
  }
}

void require_field(const std::string& value, const std::string& what) {
  if (value.empty()) throw std::runtime_error("no " + what + " is set in the publish settings");
}

// A refused login is mostly a mistyped account or password: the answer says where to look.
FtpClient log_in(const FtpEndpoint& endpoint) {
  // Only FtpLoginRefused gets the hint; every other connection error passes through as it is.
  try {
    return FtpClient(endpoint);
  } catch (const FtpLoginRefused& e) {
    throw FtpError(std::string(e.what()) + " Check the user name and password in the publish settings.");
  }
}

// The work a publish does once connected; PublishStopped passes through unwrapped.
using SiteWork = std::function<void(RemoteSite&)>;

// Missing host, user or password, and every connection or transfer error, become a 500 "Publish
// failed:" refusal. PublishStopped is re-thrown so that run_publish can report it in its own way.
void run_by_ftp(const context::AppContext& context, const Target& t, TransferGuard& guard, const SiteWork& work) {
  say(" Connecting to FTP server: " + t.host);
  try {
    require_field(t.host, "host");
    require_field(t.username, "username");
    const auto password = publish_password(context, t.dev_project, "prod", t.settings);
    if (!password) throw std::runtime_error("no FTP password is saved for " + t.env);
    // wait stays alive until the work returns or throws, so it spans the login, the pool and every
    // transfer.
    core::Await wait;
    const FtpEndpoint endpoint{t.host, t.port, t.username, *password, &guard};
    FtpClient ftp = log_in(endpoint);
    say(" FTP connected successfully");
    say(" Deploying to remote path: " + t.remote_path);
    // The pool opens up to kFtpConnections extra sessions with the same endpoint, and both it and
    // the site refer to the logged-in client, so they must not outlive it.
    FtpStorePool pool(ftp, endpoint, kFtpConnections);
    FtpSite site(ftp, pool, t.remote_path);
    work(site);
  } catch (const PublishStopped&) {
    throw;
  } catch (const std::exception& e) {
    throw http::Refusal(500, "Publish failed: " + std::string(e.what()));
  }
}

void run_by_sftp(const context::AppContext& context, const Target& t, TransferGuard& guard, const SiteWork& work) {
  say(" Connecting to SFTP server: " + t.host);
  const fs::path key = sftp_private_key_path(context, t.dev_project, "prod");
  // A missing key is a 400 before any connection. An unusable key is a 500 from the check below.
  if (!fs::exists(key)) throw http::Refusal(400, "SFTP key not found. Please generate an SSH key first.");
  try {
    SftpClient::check_private_key(key);
  } catch (const std::exception& e) {
    throw http::Refusal(500, "Publish failed: " + std::string(e.what()));
  }
  const fs::path known_hosts = sftp_known_hosts_path(context);
  try {
    require_field(t.host, "host");
    require_field(t.username, "username");
    core::Await wait;
    const SftpEndpoint endpoint{t.host, t.port, t.username, key, known_hosts, &guard};
    SftpClient sftp(endpoint);
    say(" SFTP connected successfully");
    SftpPutPool pool(sftp, endpoint, kSftpConnections);
    SftpSite site(sftp, pool, t.remote_path);
    work(site);
  } catch (const PublishStopped&) {
    throw;
  } catch (const std::exception& e) {
    // Connection and transfer errors on this path are reported as "SFTP connection failed".
    throw http::Refusal(500, "SFTP connection failed: " + std::string(e.what()));
  }
}

std::string published_message(const Target& t, const Json& extra) {
  // For env "prod" over "sftp" this reads "Project published to PROD via SFTP!", and the image
  // sentence is added only when consolidation succeeded.
  std::string message = "Project published to " + upper(t.env) + " via " + upper(t.protocol) + "!";
  if (extra.contains("images_consolidated")) {
    message += "  BLAMMO! Consolidated " + std::to_string(extra["images_consolidated"].get<int>()) +
               " external images to your domain!";
  }
  return message;
}

// The sentence of a publish that left the server unlike the site; empty when every planned
// file arrived and every removal went through.
std::string incomplete_message(const Target& t, const UploadRecorder& recorder) {
  const std::size_t failed = recorder.failed_files().size();
  const std::size_t kept = recorder.failed_deletions().size();
  std::string message;
  if (failed > 0) {
    // Planned files are those that failed plus those that arrived. With 2 failed and 8 arrived the
    // sentence reads "2 of 10 files were not uploaded to PROD via FTP.", and one kept deletion
    // adds " 1 file could not be deleted from the server."
    const std::size_t planned = failed + recorder.files().size();
    message = std::to_string(failed) + " of " + std::to_string(planned) + (planned == 1 ? " file was" : " files were") +
              " not uploaded to " + upper(t.env) + " via " + upper(t.protocol) + ".";
  }
  if (kept > 0) {
    message += std::string(message.empty() ? "" : " ") + std::to_string(kept) +
               (kept == 1 ? " file" : " files") + " could not be deleted from the server.";
  }
  return message;
}

// What one publish learns and decides on its way; the answer is made from it.
struct Run {
  // References to objects owned by run_publish, which outlive the Run.
  const Target& t;
  const PublishOptions& options;
  UploadRecorder& recorder;
  UploadPlan plan;
  std::optional<Drift> drift;
  std::vector<std::string> to_delete;
  // Stays null for an offline dry run, where no guard is created.
  TransferGuard* guard = nullptr;
};

// The root maps to an empty base; any other path is passed on as it is.
std::string remote_base_of(const Target& t) { return t.remote_path == "/" ? "" : t.remote_path; }

bool uses_manifest(const PublishOptions& options) { return options.only_changed || options.verify; }

// Lists the server (when asked), plans, and decides the removals.
void prepare(Run& run, RemoteSite* site) {
  ManifestFiles& manifest = run.recorder.manifest_files();
  // Drift is checked before planning, since forget_site_files below changes the plan with it.
  if (run.options.verify && site) {
    progress_phase(run.t.dev_project, "checking");
    say(" Checking the files on the server against the manifest");
    run.drift = check_server(*site, remote_base_of(run.t), manifest);
  }
  // Without only_changed or verify the plan gets no manifest, so every file is planned.
  run.plan = make_upload_plan(run.t.upload_folder, run.t.project_dir, run.t.patterns,
                              uses_manifest(run.options) ? &manifest : nullptr);
  // Walking and hashing a large site is no silence of the server.
  if (run.guard) run.guard->moved();
  if (run.drift) forget_site_files(*run.drift, run.plan);
  // Removals come from the manifest minus the plan, so they need the final plan from above.
  if (run.options.delete_removed) run.to_delete = removed_from_site(manifest, run.plan);
}

void send_and_delete(Run& run, RemoteSite& site) {
  const Target& t = run.t;
  if (uses_manifest(run.options)) {
    say(" Only changed files: " + std::to_string(run.plan.files_to_upload) + " to send, " +
        std::to_string(run.plan.files_unchanged) + " unchanged");
  }
  // The total counts only the files to send, so done can reach total even when unchanged files are
  // skipped.
  progress_set_total(t.dev_project, run.plan.files_to_upload);
  // Entries whose names cannot be sent are recorded as left out before uploading, which makes them
  // count as failed files in the answer.
  for (const PlanEntry* entry : unsendable_entries(run.plan)) run.recorder.left_out(*entry, kUnsendableName);
  site.upload(run.plan, run.recorder);
  if (run.options.delete_removed) {
    progress_set_deletions(t.dev_project, static_cast<int>(run.to_delete.size()));
    delete_removed_files(site, remote_base_of(t), run.to_delete, run.recorder);
  }
  // After the transfers, the server's times for the planned files are written into the manifest
  // that the recorder will save.
  if (run.options.verify) record_remote_times(site, remote_base_of(t), planned_files(run.plan), run.recorder.manifest_files());
}

Json drift_json(const Drift& drift, bool dry_run) {
  return Json{{"missing", drift.missing},
              {"changed", drift.changed},
              {"unknown", drift.unknown},
              {"message", drift_message(drift, dry_run)}};
}

Json dry_run_answer(const Run& run) {
  Json answer{{"success", true},
              {"dry_run", true},
              {"protocol", run.t.protocol},
              {"files_to_upload", run.plan.files_to_upload},
              {"files_unchanged", run.plan.files_unchanged},
              {"files", planned_files(run.plan)}};
  if (run.options.delete_removed) answer["files_to_delete"] = run.to_delete;
  if (run.drift) answer["drift"] = drift_json(*run.drift, true);
  return answer;
}

Json publish_answer(const Run& run, const Json& extra) {
  const Target& t = run.t;
  const UploadRecorder& recorder = run.recorder;
  // A publish that left files behind is no success, whatever else arrived.
  const std::string incomplete = incomplete_message(t, recorder);
  if (!incomplete.empty()) say(" " + incomplete);
  // success is false whenever a file failed or a removal did not go through, even if everything
  // else arrived.
  Json answer{{"success", incomplete.empty()},
              {"message", incomplete.empty() ? published_message(t, extra) : incomplete},
              {"published_at", core::now_iso()},
              {"files_uploaded", recorder.files().size()},
              {"files", recorder.files()},
              {"protocol", t.settings.value("protocol", Json("ftp"))}};
  if (extra.contains("images_consolidated")) answer["images_consolidated"] = extra["images_consolidated"];
  if (extra.contains("images_skipped")) answer["images_skipped"] = extra["images_skipped"];
  if (uses_manifest(run.options)) answer["files_unchanged"] = run.plan.files_unchanged;
  if (run.options.delete_removed) answer["files_deleted"] = recorder.files_deleted();
  if (run.drift) answer["drift"] = drift_json(*run.drift, false);
  if (!incomplete.empty()) {
    answer["error"] = incomplete;
    answer["failed_files"] = recorder.failed_files();
    if (!recorder.failed_deletions().empty()) answer["failed_deletions"] = recorder.failed_deletions();
  }
  return answer;
}

Json run_publish(context::AppContext& context, const Target& t, const PublishOptions& options) {
  Json extra = Json::object();
  // Dry runs skip consolidation, so a dry run never downloads images or rewrites the site's files.
  if (!options.dry_run) maybe_consolidate(context, t, options, extra);
  const std::string destination = destination_key(t.protocol == "sftp" ? "sftp" : "ftp", t.username, t.host,
                                                  t.port, t.remote_path);
  // The manifest is keyed by protocol, user, host, port and path, so changing any of them starts
  // from a different record.
  UploadRecorder recorder(t.dev_project, load_manifest(t.project_dir, destination));
  Run run{t, options, recorder, {}, std::nullopt, {}, nullptr};
  // A dry run without verify plans against the manifest alone and never connects. A dry run with
  // verify connects only to check drift.
  if (options.dry_run && !options.verify) {
    prepare(run, nullptr);  // nothing to ask the server: the manifest says what is ours
    return dry_run_answer(run);
  }
  // Declared before the registration and the watcher, so it is destroyed after both and the board
  // never holds a pointer to a dead guard.
  TransferGuard guard(std::chrono::seconds(t.stall_seconds));
  const CancelRegistration cancellable(t.dev_project, guard);
  run.guard = &guard;
  const GuardWatcher watcher(guard);
  const SiteWork work = [&run](RemoteSite& site) {
    prepare(run, &site);
    if (!run.options.dry_run) send_and_delete(run, site);
  };
  try {
    t.sftp ? run_by_sftp(context, t, guard, work) : run_by_ftp(context, t, guard, work);
  } catch (const PublishStopped& stopped) {
    // Files sent before the stop are still written to the manifest, so the next only-changed
    // publish skips them.
    if (!options.dry_run) recorder.save(t.project_dir, destination);
    say(" " + std::string(stopped.what()));
    // A stop becomes a 500 refusal whose message is the stop's own text.
    throw http::Refusal(500, stopped.what());
  } catch (...) {
    // Other failures also save what was recorded and then pass on unchanged.
    if (!options.dry_run) recorder.save(t.project_dir, destination);
    throw;
  }
  if (options.dry_run) return dry_run_answer(run);
  // The tree is done with; the manifest's text and the answer are made without it.
  std::vector<PlanEntry>().swap(run.plan.entries);
  // Reached only when the transfer finished without throwing, so each path out of a real run saves
  // the manifest once.
  recorder.save(t.project_dir, destination);
  return publish_answer(run, extra);
}

}  // namespace

namespace {

// A publish of thousands of files frees as much as it took, spread over the arenas of the
// threads that sent them; the allocator keeps it unless asked, and the workbench lives
// long. Handed back, the next publish starts from the resident size of an idle workbench.
struct GiveBackMemory {
  ~GiveBackMemory() {
#ifdef __GLIBC__
    // Argument 0 keeps no extra padding at the top of the heap while the free memory is handed
    // back.
    malloc_trim(0);
#endif
  }
};

}  // namespace

Json publish_project(context::AppContext& context, const std::string& dev_project, const std::string& env,
                     const PublishOptions& options) {
  // Read before claiming progress, so a configuration refusal leaves the progress record
  // untouched.
  const Target target = read_target(context, dev_project, env);
  // A second publish of the same project is refused with 409 while the first is still marked
  // running.
  if (!progress_begin(dev_project)) throw http::Refusal(409, "A publish of this project is already running");
  // Its destructor runs after progress_end on every return or throw below.
  const GiveBackMemory give_back;
  try {
    Json answer = run_publish(context, target, options);
    // The error field exists only in an incomplete answer, so that run is recorded as failed;
    // otherwise it is recorded as finished.
    progress_end(dev_project, answer.value("error", ""));
    return answer;
  } catch (const http::Refusal& refusal) {
    progress_end(dev_project, refusal.what());
    throw;
  } catch (const std::exception& e) {
    progress_end(dev_project, e.what());
    // Refusals keep their own status, and any other exception becomes a 500 after progress is
    // closed.
    throw http::Refusal(500, "Publish failed: " + std::string(e.what()));
  }
}

}  // namespace orvex::publish
