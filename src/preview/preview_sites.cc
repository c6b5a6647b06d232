/*
 * Caches one Site per project and keeps it valid by watching the folders that decide it. site
 * drains pending changes and returns a cached Site when there is one. Otherwise it watches the
 * data, project and source folders and computes the Site. It caches the Site only when the watches
 * held and no change came in between, which a per-project generation tracks. on_change, on the
 * watcher thread, drops every Site that depends on the changed folder; for folders in a
 * listened-to tree it debounces a reload, which on_settled sends to each open channel.
 */
#include "preview/preview_sites.h"

#include "core/fs_util.h"
#include "core/json_io.h"
#include "preview/live_reload.h"
#include "projects/project_config.h"

namespace orvex::preview {

namespace {

constexpr auto kQuietTime = std::chrono::milliseconds(150);
constexpr std::size_t kMostWatchedFolders = 4000;
// When the cap is reached, site clears the whole cache and its dependency sets, and dropped
// entries are rebuilt on their next request.
constexpr std::size_t kMostSites = 1000;  // host names are the client's choice

std::string project_type_in(const fs::path& blotter_file) {
  auto blotter = core::read_json_file(blotter_file);
  if (!blotter || !blotter->is_object() || !(*blotter)["project_type"].is_string()) return "";
  return (*blotter)["project_type"].get<std::string>();
}

fs::path canonical_or_same(const fs::path& path) {
  std::error_code error;
  // Any error returns the path as given, so a path that cannot be resolved is kept as written.
  fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
  return error ? path : resolved;
}

// Folders below a preview root that never hold what a page shows.
bool skipped_folder(const std::string& name) { return name == "node_modules" || name == ".git"; }

}  // namespace

fs::path choose_preview_root(const fs::path& data, const std::string& dev_project) {
  std::error_code error;
  const fs::path project_dir = data / dev_project;
  const fs::path trip = data / (dev_project + projects::kTripSuffix);
  // A trip folder wins even when empty, source/dist counts only as a folder, and source is taken
  // if it exists at all. For example, with both the trip folder and source/dist present, the trip
  // folder is the root.
  if (fs::is_directory(trip, error)) return trip;
  if (fs::is_directory(project_dir / "source" / "dist", error)) return project_dir / "source" / "dist";
  if (fs::exists(project_dir / "source", error)) return project_dir / "source";
  return project_dir;
}

PreviewSites::PreviewSites(fs::path data)
    : data_(std::move(data)), canonical_data_(canonical_or_same(data_)),
      watcher_([this](const fs::path& folder, const std::string& name, bool new_folder) { on_change(folder, name, new_folder); },
               [this](const std::string& key) { on_settled(key); }) {}

std::shared_ptr<const Site> PreviewSites::find_site(const std::string& dev_project) const {
  std::lock_guard lock(mutex_);
  auto found = sites_.find(dev_project);
  return found == sites_.end() ? nullptr : found->second;
}

std::shared_ptr<const Site> PreviewSites::site(const std::string& dev_project) {
  // Draining first lets changes already queued drop a stale Site before the cache is read.
  watcher_.drain();
  if (auto known = find_site(dev_project)) return known;
  // Watch first, then look: a change in between drops what was found.
  const fs::path project_dir = data_ / dev_project;
  std::set<fs::path> folders = {data_, project_dir, project_dir / "source"};
  // Read before any watch or look, so a change after this point makes the final comparison fail.
  unsigned generation = 0;
  {
    std::lock_guard lock(mutex_);
    generation = generation_[dev_project];
  }
  bool watched = watcher_.watch(data_);
  for (const fs::path& folder : folders) watcher_.watch(folder);

  auto found = std::make_shared<Site>();
  found->root = choose_preview_root(data_, dev_project);
  std::error_code error;
  // An empty folder is not usable either, so an empty dist gives the no-build page.
  found->usable = fs::is_directory(found->root, error) && !core::is_empty_dir(found->root);
  if (found->usable) {
    found->canonical_root = canonical_or_same(found->root);
    folders.insert(found->root);
    watched = watched && watcher_.watch(found->root);
  }
  found->project_type = project_type_in(project_dir / projects::kBlotterFileName);
  found->live_reload = live_reload_enabled(data_, dev_project);

  std::lock_guard lock(mutex_);
  if (sites_.size() >= kMostSites) {
    sites_.clear();
    depends_on_.clear();
  }
  // Otherwise the fresh Site is still returned but not kept, so the next call looks again.
  if (watched && generation_[dev_project] == generation) {
    sites_[dev_project] = found;
    depends_on_[dev_project] = std::move(folders);
  }
  return found;
}

void PreviewSites::on_change(const fs::path& folder, const std::string& name, bool new_folder) {
  std::string live_project;
  {
    std::lock_guard lock(mutex_);
    for (auto& [dev_project, folders] : depends_on_) {
      if (!folders.count(folder)) continue;
      // The bump also spoils a site computation running at the same time on another thread.
      ++generation_[dev_project];
      sites_.erase(dev_project);
    }
    std::erase_if(depends_on_, [this](const auto& entry) { return !sites_.count(entry.first); });
    auto live = live_folders_.find(folder);
    if (live != live_folders_.end() && !listeners_[live->second].empty()) live_project = live->second;
  }
  if (live_project.empty()) return;
  // A folder created or moved into a watched tree is watched with everything below it, so changes
  // inside it reload too.
  if (new_folder && !skipped_folder(name)) watch_tree(live_project, folder / name);
  watcher_.debounce(live_project, kQuietTime);
}

void PreviewSites::on_settled(const std::string& dev_project) {
  std::vector<std::shared_ptr<http::EventChannel>> channels;
  {
    std::lock_guard lock(mutex_);
    auto& open = listeners_[dev_project];
    std::erase_if(open, [](const auto& channel) { return !channel->is_open(); });
    channels = open;
  }
  for (const auto& channel : channels) channel->send_event("reload", dev_project);
}

void PreviewSites::watch_tree(const std::string& dev_project, const fs::path& root) {
  std::vector<fs::path> pending = {root};
  while (!pending.empty()) {
    const fs::path folder = pending.back();
    pending.pop_back();
    {
      std::lock_guard lock(mutex_);
      if (live_folders_.size() >= kMostWatchedFolders) return;
      live_folders_[folder] = dev_project;
    }
    if (!watcher_.watch(folder)) continue;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      std::error_code kind_error;
      // Links and skipped names are not descended, so a link cycle cannot loop and dependency
      // folders are not watched.
      if (it->is_directory(kind_error) && !it->is_symlink(kind_error) && !skipped_folder(it->path().filename().string()))
        pending.push_back(it->path());
    }
  }
}

void PreviewSites::listen(const std::string& dev_project, std::shared_ptr<http::EventChannel> channel) {
  const auto current = site(dev_project);
  {
    std::lock_guard lock(mutex_);
    auto& open = listeners_[dev_project];
    std::erase_if(open, [](const auto& item) { return !item->is_open(); });
    open.push_back(std::move(channel));
  }
  if (current->usable) watch_tree(dev_project, current->root);
}

PreviewSites& sites_for(const fs::path& data) {
  // One PreviewSites per data path as written, made on first use and kept until exit; the
  // unique_ptr keeps returned references valid as the map grows.
  static std::mutex mutex;
  static std::map<fs::path, std::unique_ptr<PreviewSites>> all;
  std::lock_guard lock(mutex);
  auto& sites = all[data];
  if (!sites) sites = std::make_unique<PreviewSites>(data);
  return *sites;
}

}  // namespace orvex::preview
