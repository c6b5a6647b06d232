#include "publish/sftp_put_pool.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "publish/progress.h"

namespace orvex::publish {

SftpPutPool::SftpPutPool(SftpClient& main, SftpEndpoint endpoint, int size)
    : main_(main), endpoint_(std::move(endpoint)), size_(size) {}

SftpPutPool::~SftpPutPool() = default;

std::vector<PutResult> SftpPutPool::put_all(const std::vector<const PlanEntry*>& jobs, const std::string& remote_base,
                                            const std::string& dev_project, std::exception_ptr* stopped_out) {
  std::vector<PutResult> results(jobs.size());
  std::vector<char> finished(jobs.size(), 0);
  if (jobs.empty()) return results;
  std::atomic<size_t> next{0};
  std::exception_ptr stopped;
  std::mutex lock;
  auto work = [&](SftpClient& client) {
    try {
      for (size_t i = next++; i < jobs.size(); i = next++) {
        progress_file_started(dev_project, jobs[i]->relative);
        try {
          results[i].sha256 = client.put(jobs[i]->local, remote_base + "/" + jobs[i]->relative);
        } catch (const SftpError& e) {
          results[i].error = e.what();
        }
        finished[i] = 1;
        progress_file_finished(dev_project);
      }
    } catch (const PublishStopped&) {
      // Every connection sees the same guard; the first to stop speaks for all.
      const std::lock_guard<std::mutex> hold(lock);
      if (!stopped) stopped = std::current_exception();
      next = jobs.size();
    }
  };
  std::vector<std::thread> threads;
  if (!opened_ && jobs.size() > 1) {
    opened_ = true;
    // Logging in costs a few round trips and a signature: the new connections join in
    // as they come, while the main one already works.
    extra_.resize(static_cast<size_t>(size_ - 1));
    for (std::unique_ptr<SftpClient>& slot : extra_) {
      std::unique_ptr<SftpClient>* target = &slot;
      threads.emplace_back([&work, target, this] {
        try {
          *target = std::make_unique<SftpClient>(endpoint_);
        } catch (const std::exception&) {
          return;  // the host allows no more sessions; the open ones do the work
        }
        work(**target);
      });
    }
  } else {
    for (auto& client : extra_) {
      if (client) threads.emplace_back(work, std::ref(*client));
    }
  }
  work(main_);
  for (std::thread& thread : threads) thread.join();
  if (stopped) {
    *stopped_out = stopped;
    std::string reason;
    try {
      std::rethrow_exception(stopped);
    } catch (const PublishStopped& e) {
      reason = e.what();
    }
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      if (!finished[i]) results[i] = PutResult{reason, ""};
    }
  }
  return results;
}

}  // namespace orvex::publish
