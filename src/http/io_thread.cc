/*
 * Tracks per thread whether it is an I/O thread; nested scopes restore the flag they found.
 */
#include "http/io_thread.h"

namespace orvex::http {

namespace {
thread_local bool on_io_thread = false;
}

void leave_io_thread() {
  if (on_io_thread) throw MustRunOnWorker{};
}

IoThreadScope::IoThreadScope() : previous_(on_io_thread) { on_io_thread = true; }
IoThreadScope::~IoThreadScope() { on_io_thread = previous_; }

}  // namespace orvex::http
