#pragma once
// Jobs taken in turn by several connections of one publish, each connection on a thread of
// its own (the first on the calling thread). The FTP and SFTP pools share this: a stop of
// the publish seen by any connection ends them all, and the jobs not finished get its reason.
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "publish/transfer_guard.h"

namespace orvex::publish {

struct SharedJobsOutcome {
  std::vector<char> finished;  // 1 for each job that ran to its end
  std::exception_ptr stopped;  // the PublishStopped that ended the run, if one did
  std::string stop_reason;     // its text
};

// Runs `job(client, index)` for every index below `count` over `main` and the `extra`
// connections. An extra is given by a function that returns it (opening it first when it is
// not open yet, nullptr when the host refuses it), called on its own thread, so that a slow
// log-in never holds back the connections already working.
template <class Client>
SharedJobsOutcome share_jobs(std::size_t count, Client& main, const std::vector<std::function<Client*()>>& extra,
                             const std::function<void(Client&, std::size_t)>& job) {
  SharedJobsOutcome outcome;
  outcome.finished.assign(count, 0);
  if (count == 0) return outcome;
  std::atomic<std::size_t> next{0};
  std::mutex stop_lock;
  auto work = [&](Client& client) {
    try {
      for (std::size_t i = next++; i < count; i = next++) {
        job(client, i);
        outcome.finished[i] = 1;
      }
    } catch (const PublishStopped& stop) {
      // Every connection sees the same guard; the first to stop speaks for all.
      const std::lock_guard<std::mutex> hold(stop_lock);
      if (!outcome.stopped) {
        outcome.stopped = std::current_exception();
        outcome.stop_reason = stop.what();
      }
      next = count;
    }
  };
  std::vector<std::thread> threads;
  for (const std::function<Client*()>& open : extra) {
    threads.emplace_back([&work, &open] {
      if (Client* client = open()) work(*client);
    });
  }
  work(main);
  for (std::thread& thread : threads) thread.join();
  return outcome;
}

// The connections a pool opens beside its main one: opened the first time more than one job
// goes (each on the thread that then uses it), kept for the later runs; a connection the
// host refused stays closed, and the open ones do the work.
template <class Client, class Endpoint>
class ExtraConnections {
 public:
  ExtraConnections(Endpoint endpoint, int count) : endpoint_(std::move(endpoint)), count_(count) {}

  std::vector<std::function<Client*()>> openers(std::size_t jobs) {
    std::vector<std::function<Client*()>> result;
    if (!opened_ && jobs > 1) {
      opened_ = true;
      clients_.resize(count_ > 0 ? static_cast<std::size_t>(count_) : 0);
      for (std::unique_ptr<Client>& slot : clients_) {
        result.push_back([this, &slot]() -> Client* {
          try {
            slot = std::make_unique<Client>(endpoint_);
          } catch (const std::exception&) {
            return nullptr;
          }
          return slot.get();
        });
      }
    } else {
      for (std::unique_ptr<Client>& slot : clients_) {
        if (slot) result.push_back([&slot] { return slot.get(); });
      }
    }
    return result;
  }

 private:
  Endpoint endpoint_;
  int count_;
  bool opened_ = false;
  std::vector<std::unique_ptr<Client>> clients_;
};

}  // namespace orvex::publish
