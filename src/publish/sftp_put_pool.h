#pragma once
// Puts of many files over several SFTP connections at once. Each put waits for the server's
// answer to every request (open, each write, close), so one connection spends most of a
// small file's time waiting; a handful of connections keeps the line busy, as the FTP
// side does with its store pool. Results come back in the order asked.
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "publish/shared_jobs.h"
#include "publish/sftp_client.h"
#include "publish/upload_plan.h"

namespace orvex::publish {

struct PutResult {
  std::string error;   // empty when the file arrived
  std::string sha256;  // of the bytes sent, when it arrived
};

class SftpPutPool {
 public:
  // `main` is one of the connections; up to `size` - 1 more are opened (each on a thread
  // of its own, while the others already work) the first time more than one file goes. A
  // host that refuses them leaves the work to fewer connections.
  SftpPutPool(SftpClient& main, SftpEndpoint endpoint, int size);
  ~SftpPutPool();

  // Puts each file to `remote_base`, a slash and its path inside the site. When the
  // endpoint's guard ends the publish, every connection lets go and the files not finished
  // get the reason as their error; the PublishStopped goes into `stopped`.
  std::vector<PutResult> put_all(const std::vector<const PlanEntry*>& files, const std::string& remote_base,
                                 const std::string& dev_project, std::exception_ptr* stopped);

 private:
  SftpClient& main_;
  ExtraConnections<SftpClient, SftpEndpoint> extra_;
};

inline constexpr int kSftpConnections = 4;

}  // namespace orvex::publish
