/*
 * Keeps one progress record and one cancel target per project on a process-wide board guarded by a
 * single mutex. progress_begin creates or resets a project's record. The other progress_ calls
 * change it only if it exists, and progress_end marks it finished or failed but keeps it for later
 * snapshots. CancelRegistration puts a TransferGuard pointer on the board for its own lifetime,
 * and progress_cancel reaches the guard through that pointer.
 */
#include "publish/progress.h"

#include <map>
#include <mutex>

#include "core/times.h"

namespace orvex::publish {

namespace {

// Both maps share one mutex, so progress_cancel can find the guard and mark the record in one
// locked step.
struct Board {
  std::mutex mutex;
  std::map<std::string, Json> entries;
  // These pointers are not owned here; each entry lasts only as long as the CancelRegistration
  // that added it.
  std::map<std::string, TransferGuard*> guards;  // of the publishes that can be cancelled
};

Board& board() {
  static Board instance;
  return instance;
}

Json idle_record() {
  return Json{{"running", false}, {"phase", "idle"},       {"done", 0},
              {"total", 0},       {"current", ""},         {"started_at", nullptr},
              {"finished_at", nullptr}, {"error", nullptr}, {"deleted", 0},
              {"to_delete", 0},   {"cancelling", false}};
}

// Changes a record under the lock only when one exists, so calls for a project that never began
// are dropped without notice.
template <typename Change>
void update(const std::string& dev_project, Change change) {
  std::lock_guard<std::mutex> lock(board().mutex);
  auto found = board().entries.find(dev_project);
  if (found != board().entries.end()) change(found->second);
}

}  // namespace

bool progress_begin(const std::string& dev_project) {
  std::lock_guard<std::mutex> lock(board().mutex);
  // operator[] inserts a null record for a new project. Null is not an object, so the running test
  // lets it through and it is replaced below.
  Json& entry = board().entries[dev_project];
  if (entry.is_object() && entry.value("running", false)) return false;
  // Every field is reset, including done, deleted and cancelling left over from an earlier
  // publish.
  entry = idle_record();
  entry["running"] = true;
  entry["phase"] = "preparing";
  entry["started_at"] = core::now_iso();
  return true;
}

void progress_set_total(const std::string& dev_project, int total) {
  update(dev_project, [total](Json& e) { e["total"] = total; });
}

void progress_phase(const std::string& dev_project, const std::string& phase) {
  update(dev_project, [&phase](Json& e) { e["phase"] = phase; });
}

void progress_file_started(const std::string& dev_project, const std::string& name) {
  update(dev_project, [&name](Json& e) {
    e["phase"] = "uploading";
    e["current"] = name;
  });
}

void progress_file_finished(const std::string& dev_project) {
  // Counts from 0 when the field is missing: three calls after begin give done = 3.
  update(dev_project, [](Json& e) { e["done"] = e.value("done", 0) + 1; });
}

void progress_set_deletions(const std::string& dev_project, int to_delete) {
  update(dev_project, [to_delete](Json& e) {
    e["phase"] = "deleting";
    e["to_delete"] = to_delete;
  });
}

void progress_file_deleted(const std::string& dev_project) {
  update(dev_project, [](Json& e) { e["deleted"] = e.value("deleted", 0) + 1; });
}

CancelRegistration::CancelRegistration(const std::string& dev_project, TransferGuard& guard)
    : dev_project_(dev_project) {
  std::lock_guard<std::mutex> lock(board().mutex);
  // Keyed by project, so a later registration for the same project replaces the earlier pointer.
  board().guards[dev_project_] = &guard;
}

CancelRegistration::~CancelRegistration() {
  std::lock_guard<std::mutex> lock(board().mutex);
  board().guards.erase(dev_project_);
}

bool progress_cancel(const std::string& dev_project) {
  std::lock_guard<std::mutex> lock(board().mutex);
  const auto guard = board().guards.find(dev_project);
  if (guard == board().guards.end()) return false;
  // cancel() runs while the board lock is held, so the registration cannot be erased, and the
  // guard gone, between the lookup and the call.
  guard->second->cancel();
  auto entry = board().entries.find(dev_project);
  if (entry != board().entries.end()) entry->second["cancelling"] = true;
  return true;
}

void progress_end(const std::string& dev_project, const std::string& error) {
  update(dev_project, [&error](Json& e) {
    e["running"] = false;
    e["phase"] = error.empty() ? "finished" : "failed";
    e["current"] = "";
    e["finished_at"] = core::now_iso();
    // An empty error string is stored as null, matching the idle record.
    e["error"] = error.empty() ? Json(nullptr) : Json(error);
  });
}

Json progress_snapshot(const std::string& dev_project) {
  std::lock_guard<std::mutex> lock(board().mutex);
  auto found = board().entries.find(dev_project);
  // Returns a copy, so the caller reads it after the lock is released.
  return found == board().entries.end() ? idle_record() : found->second;
}

}  // namespace orvex::publish
