#include "core/loop_lock.h"

namespace orvex::core {

namespace {
// The loop lock this thread holds while it runs a handler body, if any.
thread_local std::unique_lock<std::mutex>* current_turn = nullptr;
}  // namespace

LoopTurn::LoopTurn(LoopLock& lock) : lock_(lock.mutex()), previous_(current_turn) {
  current_turn = &lock_;
}

LoopTurn::~LoopTurn() { current_turn = previous_; }

Await::Await() : held_(current_turn) {
  if (held_ && held_->owns_lock()) {
    held_->unlock();
  } else {
    held_ = nullptr;
  }
}

Await::~Await() {
  if (held_) held_->lock();
}

}  // namespace orvex::core
