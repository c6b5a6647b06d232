#pragma once
// The loop lock: request handlers run one at a time, as on a single event loop. A handler
// that waits for something outside (a child process, the validator, an awaited HTTP call)
// lets other handlers run for the length of the wait with `Await`.
#include <mutex>

namespace orvex::core {

class LoopLock {
 public:
  std::mutex& mutex() { return mutex_; }
 private:
  std::mutex mutex_;
};

// Held by the router around a handler body; marks this thread as holding the loop lock.
class LoopTurn {
 public:
  explicit LoopTurn(LoopLock& lock);
  ~LoopTurn();
  LoopTurn(const LoopTurn&) = delete;
  LoopTurn& operator=(const LoopTurn&) = delete;
 private:
  std::unique_lock<std::mutex> lock_;
  std::unique_lock<std::mutex>* previous_;
  friend class Await;
};

// Releases the loop lock of this thread (if it holds one) for its lifetime and takes it
// back afterwards. A no-op on threads outside a handler (start-up, the validation thread).
class Await {
 public:
  Await();
  ~Await();
  Await(const Await&) = delete;
  Await& operator=(const Await&) = delete;
 private:
  std::unique_lock<std::mutex>* held_;
};

}  // namespace orvex::core
