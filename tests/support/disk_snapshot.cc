#include "support/disk_snapshot.h"

#include <sys/stat.h>

namespace orvex::testing {

namespace fs = std::filesystem;

namespace {

bool is_log(const fs::path& path) {
  const std::string name = path.filename().string();
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0;
}

FileStamp stamp_of(const fs::path& path) {
  FileStamp stamp;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return stamp;
  stamp.is_directory = S_ISDIR(info.st_mode);
  // A folder's size and time change with its entries, which are compared one by one.
  if (stamp.is_directory) return stamp;
  stamp.size = static_cast<std::uintmax_t>(info.st_size);
  stamp.mtime_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return stamp;
}

}  // namespace

DiskSnapshot snapshot_disk(const fs::path& root) {
  DiskSnapshot snapshot;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    if (is_log(it->path())) continue;
    // Git's own folder changes only through git, which no request under test runs; leaving
    // it out keeps a snapshot quick enough to take around every request.
    if (it->is_directory() && it->path().filename() == ".git") {
      it.disable_recursion_pending();
      continue;
    }
    snapshot[fs::relative(it->path(), root).string()] = stamp_of(it->path());
  }
  return snapshot;
}

std::string describe_changes(const DiskSnapshot& before, const DiskSnapshot& after) {
  std::string out;
  for (const auto& [path, stamp] : before) {
    auto found = after.find(path);
    if (found == after.end()) out += "removed " + path + "\n";
    else if (!(found->second == stamp)) out += "changed " + path + "\n";
  }
  for (const auto& [path, stamp] : after) {
    if (!before.count(path)) out += "added " + path + "\n";
  }
  return out;
}

}  // namespace orvex::testing
