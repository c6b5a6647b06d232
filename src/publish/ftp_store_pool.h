#pragma once
// Plain stores of many small files over several FTP connections at once. Each store waits
// for a few server replies, so a site of a thousand files spends most of its time waiting;
// a handful of connections keeps the line busy. Results come back in the order asked.
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "publish/ftp_client.h"
#include "publish/shared_jobs.h"
#include "publish/upload_plan.h"

namespace orvex::publish {

struct StoreJob {
  const PlanEntry* entry;
  std::string remote_path;
};

class FtpStorePool {
 public:
  // `main` is one of the connections; up to `size` - 1 more are opened when first needed,
  // each on its own thread (a host that refuses them leaves the work to fewer connections).
  FtpStorePool(FtpClient& main, FtpEndpoint endpoint, int size);
  ~FtpStorePool();

  // The error text of each job, empty for a stored file. `dev_project` gets progress ticks
  // (unless `tick` is false: a second try of files already counted). When the endpoint's
  // guard ends the publish, every connection lets go and the jobs not finished get the
  // reason as their error; the PublishStopped goes into `stopped` when given (so that the
  // caller can record what did arrive first), and is thrown otherwise.
  std::vector<std::string> store_all(const std::vector<StoreJob>& jobs, const std::string& dev_project,
                                     bool tick = true, std::exception_ptr* stopped = nullptr);

 private:
  FtpClient& main_;
  ExtraConnections<FtpClient, FtpEndpoint> extra_;
};

inline constexpr int kFtpConnections = 4;

}  // namespace orvex::publish
