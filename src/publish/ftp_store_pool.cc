/*
 * Sends a batch of store jobs across the caller's main FTP connection and the pool's extra ones,
 * through share_jobs. Errors are gathered as one string per job, in the jobs' own order. When the
 * transfer guard stops the publish, the stop either propagates or is handed back with the
 * unfinished jobs marked.
 */
#include "publish/ftp_store_pool.h"

#include "publish/progress.h"

namespace orvex::publish {

// The main connection counts as one of `size`, so the extra set holds one less: with
// kFtpConnections (4) that is 3.
FtpStorePool::FtpStorePool(FtpClient& main, FtpEndpoint endpoint, int size)
    : main_(main), extra_(std::move(endpoint), size - 1) {}

FtpStorePool::~FtpStorePool() = default;

std::vector<std::string> FtpStorePool::store_all(const std::vector<StoreJob>& jobs, const std::string& dev_project,
                                                 bool tick, std::exception_ptr* stopped_out) {
  std::vector<std::string> errors(jobs.size());
  const SharedJobsOutcome outcome = share_jobs<FtpClient>(
      jobs.size(), main_, extra_.openers(jobs.size()), [&](FtpClient& client, std::size_t i) {
        if (tick) progress_file_started(dev_project, jobs[i].entry->relative);
        const FtpReply reply = client.store_file(jobs[i].remote_path, jobs[i].entry->local);
        // Empty text means success in the result list, so an empty failure reply gets a fixed
        // message.
        if (!reply.ok) errors[i] = reply.text.empty() ? "store failed" : reply.text;
        if (tick) progress_file_finished(dev_project);
      });
  if (!outcome.stopped) return errors;
  // With no place to put the stop, it is rethrown and the errors gathered so far are dropped.
  if (!stopped_out) std::rethrow_exception(outcome.stopped);
  *stopped_out = outcome.stopped;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    // Only stores that finished keep their own result; the rest read as stopped, never as stored.
    if (!outcome.finished[i]) errors[i] = outcome.stop_reason;
  }
  return errors;
}

}  // namespace orvex::publish
