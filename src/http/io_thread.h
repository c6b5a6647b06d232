#pragma once
// The engine first tries each request on the I/O thread that read it: the guard, the
// preview and the static mounts only read files, and answering them there saves two
// thread hops. Anything that may wait (the loop lock, a child process) calls
// leave_io_thread() before it starts; on an I/O thread that throws MustRunOnWorker and
// the engine runs the whole request again on a worker, where the call does nothing.
namespace orvex::http {

struct MustRunOnWorker {};

void leave_io_thread();

// Marks the current thread as an I/O thread for its lifetime.
class IoThreadScope {
 public:
  IoThreadScope();
  ~IoThreadScope();
  IoThreadScope(const IoThreadScope&) = delete;
  IoThreadScope& operator=(const IoThreadScope&) = delete;

 private:
  bool previous_;
};

}  // namespace orvex::http
