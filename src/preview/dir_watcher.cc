/*
 * Watches folders with inotify on a thread started by the constructor, which polls the inotify
 * descriptor and an eventfd. The eventfd wakes the thread when debounce sets a deadline, and a
 * count of at least 2^62 stops it. Events are read one reader at a time and mapped from watch
 * descriptor to folder under mutex_. They are then handed to the changed callback with that lock
 * released. Debounce deadlines are kept in a map keyed by string; each poll waits for the nearest
 * one, and fire_due calls settled for every key that is due.
 */
#include "preview/dir_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace orvex::preview {

namespace {

constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                           IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

DirWatcher::DirWatcher(Changed changed, Settled settled)
    : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), wake_fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      changed_(std::move(changed)), settled_(std::move(settled)) {
  if (fd_ >= 0 && wake_fd_ >= 0) thread_ = std::thread([this] { run(); });
}

DirWatcher::~DirWatcher() {
  if (thread_.joinable()) {
    // The eventfd adds up writes, so the stop value must still be recognisable on top of pending
    // wake-ups, and debounce adds only 1 per call.
    const uint64_t stop = 1ull << 62;
    (void)!::write(wake_fd_, &stop, sizeof stop);
    thread_.join();
  }
  if (fd_ >= 0) ::close(fd_);
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

bool DirWatcher::watch(const fs::path& folder) {
  if (fd_ < 0) return false;
  std::lock_guard lock(mutex_);
  if (descriptors_.count(folder)) return true;
  const int wd = ::inotify_add_watch(fd_, folder.c_str(), kMask | IN_ONLYDIR);
  if (wd < 0) return false;
  folders_[wd] = folder;
  descriptors_[folder] = wd;
  return true;
}

void DirWatcher::debounce(const std::string& key, std::chrono::milliseconds quiet) {
  {
    std::lock_guard lock(mutex_);
    // Each call pushes the key's deadline back: calls at 0 ms and 100 ms with a quiet time of 150
    // ms give a single settled call at 250 ms.
    deadlines_[key] = std::chrono::steady_clock::now() + quiet;
  }
  const uint64_t one = 1;
  (void)!::write(wake_fd_, &one, sizeof one);
}

int DirWatcher::next_timeout_ms() {
  std::lock_guard lock(mutex_);
  if (deadlines_.empty()) return -1;
  auto nearest = deadlines_.begin()->second;
  for (const auto& [key, when] : deadlines_) nearest = std::min(nearest, when);
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(nearest - std::chrono::steady_clock::now());
  // One millisecond is added because duration_cast truncates: 149.6 ms left becomes 149, and
  // waiting 150 avoids waking just before the deadline. A passed deadline gives 0, and no deadline
  // gives -1, so poll waits for events only.
  return static_cast<int>(std::max<long long>(0, left.count() + 1));
}

void DirWatcher::fire_due() {
  std::vector<std::string> due;
  {
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    for (auto it = deadlines_.begin(); it != deadlines_.end();) {
      if (it->second <= now) {
        due.push_back(it->first);
        it = deadlines_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // settled_ runs after mutex_ is released, so it may call debounce again.
  for (const std::string& key : due) settled_(key);
}

void DirWatcher::drain() {
  if (fd_ < 0) return;
  std::lock_guard lock(read_mutex_);
  read_events();
}

void DirWatcher::read_events() {
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    const ssize_t length = ::read(fd_, buffer, sizeof buffer);
    if (length <= 0) return;
    for (ssize_t at = 0; at < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // Each record is the fixed header plus len bytes of padded name, so the next record starts
      // here.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      fs::path folder;
      {
        std::lock_guard lock(mutex_);
        auto found = folders_.find(event->wd);
        if (found == folders_.end()) continue;
        folder = found->second;
        if (event->mask & IN_IGNORED) {
          // The folder is gone (or moved): it may be watched again under its name later.
          descriptors_.erase(folder);
          folders_.erase(found);
        }
      }
      const std::string name = event->len ? std::string(event->name) : std::string();
      changed_(folder, name, (event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)));
    }
  }
}

void DirWatcher::run() {
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, next_timeout_ms());
    if (ready < 0 && errno != EINTR) return;
    if (fds[1].revents & POLLIN) {
      uint64_t count = 0;
      (void)!::read(wake_fd_, &count, sizeof count);
      if (count >= (1ull << 62)) return;
    }
    if (fds[0].revents & POLLIN) drain();
    fire_due();
  }
}

}  // namespace orvex::preview
