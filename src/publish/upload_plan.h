#pragma once
// The tree a publish will walk, decided before anything is sent: which entries are
// skipped and why, and (for a publish of changed files only) which files the server
// already holds as they are here.
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/json_io.h"

namespace orvex::publish {

namespace fs = std::filesystem;
using Json = core::Json;

struct PlanEntry {
  // kUnsendable: a name no command may carry (a line break or NUL); never sent, and
  // reported as not uploaded.
  enum class Skip { kNone, kIgnored, kDotName, kUnchanged, kUnsendable };
  std::string name;
  std::string local;  // its path on this machine (a plain string: a walk makes thousands)
  std::string relative;  // path inside the upload folder, with '/'
  bool is_dir = false;
  Skip skip = Skip::kNone;
  std::string note;  // console line to print when the walk reaches this entry
  std::uintmax_t size = 0;
  std::int64_t mtime_ns = 0;  // files only: modification time, nanoseconds since the epoch
  // Files only: inode change time. An edit that puts the size and modification time back
  // (touch -r, a restore, some editors) still moves it.
  std::int64_t ctime_ns = 0;
  std::string sha256;  // files only, filled when the plan is compared with a manifest
  std::vector<PlanEntry> children;
  int files_to_upload = 0;  // folders: in the whole tree below
  int files_unchanged = 0;

  // A folder whose files all sit unchanged on the server: nothing to make or send there.
  bool nothing_to_send() const { return is_dir && files_to_upload == 0 && files_unchanged > 0; }
};

// What a manifest knows of one file on the server.
struct ManifestRecord {
  std::uintmax_t size = 0;
  std::string sha256;
  std::int64_t mtime_ns = 0;  // 0: not recorded (manifests of earlier versions)
  std::int64_t ctime_ns = 0;  // 0: not recorded
  // The file's time as the server listed it when a publish last checked it ("" unknown):
  // another time there means someone changed it on the server.
  std::string remote_mtime{};
};
using ManifestFiles = std::unordered_map<std::string, ManifestRecord>;  // relative path -> record

struct UploadPlan {
  std::vector<PlanEntry> entries;  // the upload folder's own entries, in directory order
  int files_to_upload = 0;
  int files_unchanged = 0;
};

// Walks `upload_folder` in directory order applying the ignore decision and the dot-name
// rule. With `manifest_files` given, files whose size and content hash match (or size,
// modification time and change time, when the manifest recorded them) are marked unchanged.
UploadPlan make_upload_plan(const fs::path& upload_folder, const fs::path& project_root,
                            const std::vector<std::string>& user_patterns,
                            const ManifestFiles* manifest_files = nullptr);

// Relative paths of the files the plan would send.
std::vector<std::string> planned_files(const UploadPlan& plan);

// The files and folders left out because of their names (a folder stands for its tree).
std::vector<const PlanEntry*> unsendable_entries(const UploadPlan& plan);

// Hex SHA-256 of a file's bytes; throws when it cannot be read.
std::string file_sha256(const fs::path& file);

// SHA-256 fed piece by piece, for bytes read anyway (an upload hashes what it sends).
class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;
  void update(const void* data, std::size_t size);
  std::string hex();  // the digest of everything fed; call once, at the end

 private:
  void* context_;
};

}  // namespace orvex::publish
