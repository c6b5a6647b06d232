#pragma once
// What the preview needs to know about a project, found once and kept until something it
// depends on changes: the preview root (the folders that decide it are watched), the
// project type from the blotter and the live-reload switch. Open live-reload pages of a
// project are told to reload when a file below its preview root changes.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "http/event_channel.h"
#include "preview/dir_watcher.h"

namespace orvex::preview {

namespace fs = std::filesystem;

struct Site {
  fs::path root;            // the preview root as chosen (shown on the no-build page)
  fs::path canonical_root;  // links worked out; set when `usable`
  bool usable = false;      // a folder with at least one entry
  std::string project_type;
  bool live_reload = false;
};

class PreviewSites {
 public:
  explicit PreviewSites(fs::path data);

  std::shared_ptr<const Site> site(const std::string& dev_project);
  // The data folder with links worked out, for the secret-file rule.
  const fs::path& canonical_data() const { return canonical_data_; }
  // Sends "reload" on `channel` after changes below the project's preview root.
  void listen(const std::string& dev_project, std::shared_ptr<http::EventChannel> channel);

 private:
  std::shared_ptr<const Site> find_site(const std::string& dev_project) const;
  void on_change(const fs::path& folder, const std::string& name, bool new_folder);
  void on_settled(const std::string& dev_project);
  void watch_tree(const std::string& dev_project, const fs::path& root);

  fs::path data_;
  fs::path canonical_data_;
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const Site>> sites_;
  std::map<std::string, std::set<fs::path>> depends_on_;  // folders whose change drops the site
  std::map<std::string, unsigned> generation_;            // bumped on every such change
  std::map<fs::path, std::string> live_folders_;          // folder below a preview root -> project
  std::map<std::string, std::vector<std::shared_ptr<http::EventChannel>>> listeners_;
  DirWatcher watcher_;  // last: its thread stops before the maps go
};

// The one set of sites for a data folder.
PreviewSites& sites_for(const fs::path& data);

// The preview root by the order of the trip folder, source/dist, source, the project folder.
fs::path choose_preview_root(const fs::path& data, const std::string& dev_project);

}  // namespace orvex::preview
