/*
 * A mutex-guarded queue between a producer thread and the engine's writer. send and close change
 * state under the lock, then call the waker outside it. take drains the queue and reports whether
 * the channel closed, and abandon drops everything.
 */
#include "http/event_channel.h"

#include <utility>

namespace orvex::http {

void EventChannel::send(std::string piece) {
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    pending_.push_back(std::move(piece));
    // The waker is copied under the lock but called after the lock is released, so it never runs
    // with the mutex held.
    wake = waker_;
  }
  if (wake) wake();
}

void EventChannel::send_event(const std::string& name, const std::string& data) {
  send("event: " + name + "\ndata: " + data + "\n\n");
}

void EventChannel::close() {
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    wake = waker_;
  }
  if (wake) wake();
}

bool EventChannel::is_open() const {
  std::lock_guard lock(mutex_);
  return !closed_;
}

std::deque<std::string> EventChannel::take(bool* ended) {
  std::lock_guard lock(mutex_);
  *ended = closed_;
  // exchange hands over the whole queue and leaves it empty, so each piece is taken exactly once.
  return std::exchange(pending_, {});
}

void EventChannel::set_waker(std::function<void()> waker) {
  std::lock_guard lock(mutex_);
  waker_ = std::move(waker);
}

// Clearing the waker and the queue discards unsent pieces; because closed_ is set, later sends
// return early.
void EventChannel::abandon() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  pending_.clear();
  waker_ = nullptr;
}

}  // namespace orvex::http
