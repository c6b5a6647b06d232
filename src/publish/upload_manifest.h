#pragma once
// What the last publishes left on each destination, kept beside the project's data so
// that a later publish can send only what changed. The manifest only ever lists files
// known to be on the server: a file whose upload failed or could not be verified is
// dropped from it, because the server may hold half of it.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/json_io.h"
#include "publish/upload_plan.h"

namespace orvex::publish {

namespace fs = std::filesystem;
using Json = core::Json;

inline constexpr const char* kManifestFileName = ".orvex_publish_manifest.json";

// "ftp://user@host:21/remote/path": one manifest section per place a site goes.
std::string destination_key(const std::string& protocol, const std::string& username, const std::string& host,
                            int port, const std::string& remote_path);

// A project's manifest as a publish finds it: the files of the destination it goes to,
// and the other destinations' sections as they stand (name, JSON text), to be written
// back unchanged. Empty when there is none or it cannot be read (everything is then
// sent again).
struct Manifest {
  ManifestFiles files;
  std::vector<std::pair<std::string, std::string>> other_sections;
};
Manifest load_manifest(const fs::path& project_dir, const std::string& destination);

// Collects the outcome of each file while a publish runs: the answer's `files` list, the
// manifest changes and the progress board.
class UploadRecorder {
 public:
  UploadRecorder(std::string dev_project, Manifest manifest);

  void started(const PlanEntry& entry);
  // On the server. `ticked`: the progress board already counted the file (parallel stores
  // tick it). `sent_sha256`: the hash of the bytes sent, when the upload took it.
  void uploaded(const PlanEntry& entry, const std::string& listed_as, bool ticked = false,
                const std::string& sent_sha256 = "");
  // Sent or not, its state on the server unknown; `reason` goes into the answer.
  void failed(const PlanEntry& entry, const std::string& reason, bool ticked = false);
  // Never tried (the plan left it out); not counted on the progress board.
  void left_out(const PlanEntry& entry, const std::string& reason);

  const std::string& dev_project() const { return dev_project_; }
  const Json& files() const { return files_; }
  // [{name, reason}] of the planned files that did not arrive, by path inside the site.
  const Json& failed_files() const { return failed_files_; }

  // A file of ours removed from the server (or found gone there): it leaves the manifest.
  void deleted(const std::string& relative);
  // A removal the server refused; the file stays listed as ours, to be removed next time.
  void not_deleted(const std::string& relative, const std::string& reason);
  const Json& files_deleted() const { return files_deleted_; }
  const Json& failed_deletions() const { return failed_deletions_; }

  // What the manifest says is on the server now (the checks of the server read and
  // correct it before the plan is made).
  ManifestFiles& manifest_files() { return manifest_.files; }
  // Writes the manifest back: the destination's section with its files in path order,
  // and the other sections as they were read (no other publish of the project runs
  // meanwhile; the caller holds the loop lock).
  void save(const fs::path& project_dir, const std::string& destination) const;

 private:
  std::string dev_project_;
  Manifest manifest_;
  Json files_ = Json::array();
  Json failed_files_ = Json::array();
  Json files_deleted_ = Json::array();
  Json failed_deletions_ = Json::array();
};

}  // namespace orvex::publish
