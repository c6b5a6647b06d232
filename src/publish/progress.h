#pragma once
// Live progress of the publishes that are running, for the page to poll. Uploads run with
// the loop lock released, so this board has a lock of its own.
#include <string>

#include "core/json_io.h"
#include "publish/transfer_guard.h"

namespace orvex::publish {

using Json = core::Json;

// Marks a publish of the project as started; false when one is already running.
bool progress_begin(const std::string& dev_project);
void progress_set_total(const std::string& dev_project, int total);
void progress_phase(const std::string& dev_project, const std::string& phase);
void progress_file_started(const std::string& dev_project, const std::string& name);
void progress_file_finished(const std::string& dev_project);
void progress_set_deletions(const std::string& dev_project, int to_delete);
void progress_file_deleted(const std::string& dev_project);  // removed, or tried
void progress_end(const std::string& dev_project, const std::string& error = "");

// Lets the page cancel the running publish of the project while the guard lives.
class CancelRegistration {
 public:
  CancelRegistration(const std::string& dev_project, TransferGuard& guard);
  ~CancelRegistration();
  CancelRegistration(const CancelRegistration&) = delete;
  CancelRegistration& operator=(const CancelRegistration&) = delete;

 private:
  std::string dev_project_;
};
// False when no publish of the project is running (or it cannot be cancelled yet).
bool progress_cancel(const std::string& dev_project);

// {running, phase, done, total, current, started_at, finished_at, error, deleted,
// to_delete, cancelling}; an idle record for a project that never published in this session.
Json progress_snapshot(const std::string& dev_project);

}  // namespace orvex::publish
