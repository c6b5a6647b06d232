#pragma once
// Watches one publish while it talks to the server: a publish stops once nothing has come
// from the server (and no upload byte has left) for the stall limit, or when the user
// cancels it. Clients report every byte that moves; their waits ask `stop_reason` often
// and give up when it is set, so a dead server costs one stall limit, not one per file.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace orvex::publish {

// Thrown out of the uploads when the guard stopped the publish; its text is the answer's.
class PublishStopped : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int kDefaultStallSeconds = 60;

class TransferGuard {
 public:
  explicit TransferGuard(std::chrono::milliseconds stall_limit);

  void moved();  // a byte came from the server or an upload byte left
  void cancel();
  // Empty while the publish may go on; otherwise the sentence that ends it.
  std::string stop_reason() const;
  // Throws PublishStopped when the publish must end.
  void check() const;
  // Runs `hook` (on the watcher's thread) once the publish must end: a client whose calls
  // block can cut its connection so that they return. `forget` with the answered number
  // before whatever the hook touches goes away.
  int on_stop(std::function<void()> hook);
  void forget(int hook_id);
  // Looks at the clock and runs the hooks once the publish must end.
  void poll();

 private:
  static std::int64_t now_ms();
  std::chrono::milliseconds stall_limit_;
  std::atomic<std::int64_t> last_move_ms_;
  std::atomic<bool> cancelled_{false};
  // Once the hooks ran the reason is kept: a late sign of life from a cut connection
  // must not revive the publish.
  std::atomic<bool> latched_{false};
  std::string latched_reason_;
  std::mutex hooks_lock_;
  std::map<int, std::function<void()>> hooks_;
  int next_hook_ = 0;
  bool hooks_ran_ = false;
};

// Polls a guard on a thread of its own for as long as it lives.
class GuardWatcher {
 public:
  explicit GuardWatcher(TransferGuard& guard);
  ~GuardWatcher();
  GuardWatcher(const GuardWatcher&) = delete;
  GuardWatcher& operator=(const GuardWatcher&) = delete;

 private:
  std::mutex lock_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

// The stall limit in seconds from ORVEX_PUBLISH_STALL_SECONDS (a whole number above 0),
// 60 when unset or not such a number.
int stall_seconds_setting();

}  // namespace orvex::publish
