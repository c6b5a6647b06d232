#include "publish/ftp_store_pool.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "publish/progress.h"

namespace orvex::publish {

FtpStorePool::FtpStorePool(FtpClient& main, FtpEndpoint endpoint, int size)
    : main_(main), endpoint_(std::move(endpoint)), size_(size) {}

FtpStorePool::~FtpStorePool() = default;

void FtpStorePool::open_extra_connections() {
  opened_ = true;
  for (int i = 1; i < size_; ++i) {
    try {
      extra_.push_back(std::make_unique<FtpClient>(endpoint_));
    } catch (const FtpError&) {
      break;  // the host allows no more sessions; the open ones do the work
    }
  }
}

std::vector<std::string> FtpStorePool::store_all(const std::vector<StoreJob>& jobs, const std::string& dev_project,
                                                 bool tick, std::exception_ptr* stopped_out) {
  std::vector<std::string> errors(jobs.size());
  std::vector<char> finished(jobs.size(), 0);
  if (jobs.empty()) return errors;
  if (!opened_ && jobs.size() > 1) open_extra_connections();
  std::atomic<size_t> next{0};
  std::exception_ptr stopped;
  std::mutex stopped_lock;
  auto work = [&](FtpClient& client) {
    try {
      for (size_t i = next++; i < jobs.size(); i = next++) {
        if (tick) progress_file_started(dev_project, jobs[i].entry->relative);
        const FtpReply reply = client.store_file(jobs[i].remote_path, jobs[i].entry->local);
        if (!reply.ok) errors[i] = reply.text.empty() ? "store failed" : reply.text;
        finished[i] = 1;
        if (tick) progress_file_finished(dev_project);
      }
    } catch (const PublishStopped&) {
      // Every connection sees the same guard; the first to stop speaks for all.
      const std::lock_guard<std::mutex> hold(stopped_lock);
      if (!stopped) stopped = std::current_exception();
      next = jobs.size();
    }
  };
  std::vector<std::thread> threads;
  for (auto& client : extra_) threads.emplace_back(work, std::ref(*client));
  work(main_);
  for (std::thread& thread : threads) thread.join();
  if (!stopped) return errors;
  if (!stopped_out) std::rethrow_exception(stopped);
  *stopped_out = stopped;
  std::string reason;
  try {
    std::rethrow_exception(stopped);
  } catch (const PublishStopped& e) {
    reason = e.what();
  }
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (!finished[i]) errors[i] = reason;
  }
  return errors;
}

}  // namespace orvex::publish
