#pragma once
// A body pushed from any thread while the connection stays open, as Server-Sent Events
// need: the producer sends pieces, the engine writes them out as they arrive, and marks
// the channel closed when the client goes away so producers can forget it.
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace orvex::http {

class EventChannel {
 public:
  // Queues a piece for the client; ignored once the channel is closed.
  void send(std::string piece);
  // One Server-Sent Event: "event: <name>\ndata: <data>\n\n".
  void send_event(const std::string& name, const std::string& data);
  // Ends the body after what is queued.
  void close();
  bool is_open() const;

  // Engine side: everything queued so far, and whether the producer closed the channel.
  std::deque<std::string> take(bool* ended);
  // Engine side: called (from the producer's thread) whenever something is queued.
  void set_waker(std::function<void()> waker);
  // Engine side: the client went away.
  void abandon();

 private:
  mutable std::mutex mutex_;
  std::deque<std::string> pending_;
  std::function<void()> waker_;
  bool closed_ = false;
};

}  // namespace orvex::http
