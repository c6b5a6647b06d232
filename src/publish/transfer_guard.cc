#include "publish/transfer_guard.h"

#include <cstdlib>

#include "core/text.h"

namespace orvex::publish {

TransferGuard::TransferGuard(std::chrono::milliseconds stall_limit)
    : stall_limit_(stall_limit), last_move_ms_(now_ms()) {}

std::int64_t TransferGuard::now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void TransferGuard::moved() { last_move_ms_.store(now_ms(), std::memory_order_relaxed); }

void TransferGuard::cancel() { cancelled_ = true; }

std::string TransferGuard::stop_reason() const {
  if (latched_.load(std::memory_order_acquire)) return latched_reason_;
  if (cancelled_) return "Publish cancelled: the files sent so far stay on the server.";
  if (now_ms() - last_move_ms_.load(std::memory_order_relaxed) < stall_limit_.count()) return "";
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(stall_limit_).count();
  return "Publish stopped: no data moved to or from the server for " + std::to_string(seconds) +
         (seconds == 1 ? " second" : " seconds") + " (the stall limit).";
}

void TransferGuard::check() const {
  const std::string reason = stop_reason();
  if (!reason.empty()) throw PublishStopped(reason);
}

int TransferGuard::on_stop(std::function<void()> hook) {
  const std::lock_guard<std::mutex> hold(hooks_lock_);
  hooks_.emplace(next_hook_, std::move(hook));
  return next_hook_++;
}

void TransferGuard::forget(int hook_id) {
  const std::lock_guard<std::mutex> hold(hooks_lock_);
  hooks_.erase(hook_id);
}

void TransferGuard::poll() {
  const std::string reason = stop_reason();
  if (reason.empty()) return;
  const std::lock_guard<std::mutex> hold(hooks_lock_);
  if (hooks_ran_) return;
  hooks_ran_ = true;
  latched_reason_ = reason;
  latched_.store(true, std::memory_order_release);
  for (const auto& [id, hook] : hooks_) hook();
}

GuardWatcher::GuardWatcher(TransferGuard& guard)
    : thread_([this, &guard] {
        std::unique_lock<std::mutex> hold(lock_);
        while (!wake_.wait_for(hold, std::chrono::milliseconds(50), [this] { return done_; })) guard.poll();
      }) {}

GuardWatcher::~GuardWatcher() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    done_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

int stall_seconds_setting() {
  const char* value = std::getenv("ORVEX_PUBLISH_STALL_SECONDS");
  if (!value) return kDefaultStallSeconds;
  const std::string text = core::trim(value);
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) {
    return kDefaultStallSeconds;
  }
  const int seconds = std::stoi(text);
  return seconds > 0 ? seconds : kDefaultStallSeconds;
}

}  // namespace orvex::publish
