#pragma once
// The check that a wait on something outside releases the loop lock: `call` runs on a
// handler thread that holds the lock, and another thread tries to take it meanwhile.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "core/loop_lock.h"

namespace orvex::testing {

// True when the lock could be taken while `call` was still running; `call` must take well
// over `probe_after`.
inline bool lets_others_run_during(const std::function<void()>& call,
                                   std::chrono::milliseconds probe_after = std::chrono::milliseconds(300)) {
  core::LoopLock loop;
  std::atomic<bool> running = true;
  std::thread handler([&] {
    core::LoopTurn turn(loop);
    call();
    running = false;
  });
  std::this_thread::sleep_for(probe_after);
  bool taken = false;
  {
    std::unique_lock<std::mutex> lock(loop.mutex(), std::try_to_lock);
    taken = lock.owns_lock() && running;
  }
  handler.join();
  return taken;
}

}  // namespace orvex::testing
