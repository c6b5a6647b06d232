#include "publish/sftp_put_pool.h"

#include "publish/progress.h"

namespace orvex::publish {

SftpPutPool::SftpPutPool(SftpClient& main, SftpEndpoint endpoint, int size)
    : main_(main), extra_(std::move(endpoint), size - 1) {}

SftpPutPool::~SftpPutPool() = default;

std::vector<PutResult> SftpPutPool::put_all(const std::vector<const PlanEntry*>& jobs, const std::string& remote_base,
                                            const std::string& dev_project, std::exception_ptr* stopped_out) {
  std::vector<PutResult> results(jobs.size());
  // Logging in costs a few round trips and a signature: the new connections join in as
  // they come, while the main one already works.
  const SharedJobsOutcome outcome = share_jobs<SftpClient>(
      jobs.size(), main_, extra_.openers(jobs.size()), [&](SftpClient& client, std::size_t i) {
        progress_file_started(dev_project, jobs[i]->relative);
        try {
          results[i].sha256 = client.put(jobs[i]->local, remote_base + "/" + jobs[i]->relative);
        } catch (const SftpError& e) {
          results[i].error = e.what();
        }
        progress_file_finished(dev_project);
      });
  if (outcome.stopped) {
    *stopped_out = outcome.stopped;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      if (!outcome.finished[i]) results[i] = PutResult{outcome.stop_reason, ""};
    }
  }
  return results;
}

}  // namespace orvex::publish
