#pragma once
// The tester hooks: an optional component that knows nothing of the application. It reads
// the tester flag once when it is made, and the snapshot operations it needs are handed in
// by whoever calls it, so the rest of the system can be built without it.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvex::tester {

namespace fs = std::filesystem;

struct ProjectTmPaths {
  fs::path project_dir;
  fs::path source_dir;
  fs::path change_tracking;
};

// The time machine's operations, as its caller hands them in.
struct SnapshotOperations {
  std::function<ProjectTmPaths(const std::string& dev_project)> tm_paths;
  std::function<std::vector<std::string>()> load_snapshot_ignore_patterns;
  // Whether `file` below `base` is left out; the caller's test also keeps secret files out.
  std::function<bool(const fs::path& file, const fs::path& base, const std::vector<std::string>& patterns)>
      should_ignore_path;
  std::function<fs::path(const fs::path& change_tracking, const std::string& snapshot_id)> tm_snapshot_file;
  std::function<std::string(const std::string& data)> md5_hex;
};

// Whether DATA_ROOT/.micro-dot exists, parses and holds `tester_mode` true; false on any problem.
bool read_tester_flag(const fs::path& data_root);

class BetaTesterHooks {
 public:
  explicit BetaTesterHooks(fs::path data_root);

  bool tester_mode() const { return tester_mode_; }
  const fs::path& data_root() const { return data_root_; }

  // Takes the "created" snapshot of a new project when the flag read at start is on. Never
  // throws: a failure is printed, and project creation goes on.
  void on_project_created(const std::string& dev_project, const SnapshotOperations& operations) const;

 private:
  fs::path data_root_;
  bool tester_mode_ = false;
};

// Makes the single hooks object and says so on the console.
std::shared_ptr<BetaTesterHooks> init_beta_tester(const fs::path& data_root);

}  // namespace orvex::tester
