#pragma once
// Folders watched with inotify on one thread of their own. Each change to an entry of a
// watched folder calls the callback at once; `debounce` collects changes per key and
// calls `settled(key)` once they have stopped for the given time.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace orvex::preview {

namespace fs = std::filesystem;

class DirWatcher {
 public:
  // `changed(folder, entry name, is_new_folder)` runs on the watcher thread.
  using Changed = std::function<void(const fs::path& folder, const std::string& name, bool new_folder)>;
  using Settled = std::function<void(const std::string& key)>;

  DirWatcher(Changed changed, Settled settled);
  ~DirWatcher();
  DirWatcher(const DirWatcher&) = delete;
  DirWatcher& operator=(const DirWatcher&) = delete;

  // Watches `folder` (its direct entries); false when it cannot be watched. Idempotent.
  bool watch(const fs::path& folder);
  // Calls `settled(key)` once no further debounce(key) came for `quiet`.
  void debounce(const std::string& key, std::chrono::milliseconds quiet);
  // Handles, on this thread, every change the kernel has queued so far: after it, a change
  // made before the call has been seen (one read(2) when there is none).
  void drain();
  bool active() const { return fd_ >= 0; }

 private:
  void run();
  void read_events();
  int next_timeout_ms();
  void fire_due();

  int fd_ = -1;
  int wake_fd_ = -1;
  Changed changed_;
  Settled settled_;
  std::mutex mutex_;
  std::mutex read_mutex_;  // one reader at a time, so a drain waits for changes being handled
  std::map<int, fs::path> folders_;     // watch descriptor -> folder
  std::map<fs::path, int> descriptors_;
  std::map<std::string, std::chrono::steady_clock::time_point> deadlines_;
  std::thread thread_;
};

}  // namespace orvex::preview
