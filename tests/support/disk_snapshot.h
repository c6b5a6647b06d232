#pragma once
// A record of every file under a folder (path, size, modification time), so a test can
// show that a request wrote, changed or removed nothing.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace orvex::testing {

struct FileStamp {
  std::uintmax_t size = 0;
  std::int64_t mtime_ns = 0;
  bool is_directory = false;
  bool operator==(const FileStamp&) const = default;
};

using DiskSnapshot = std::map<std::string, FileStamp>;

// Every entry under `root` (symbolic links are recorded, not followed); files whose name
// ends in ".log" are left out, since the system appends to them as it runs, and so are
// the insides of ".git" folders.
DiskSnapshot snapshot_disk(const std::filesystem::path& root);

// One line per path added, removed or changed between the two; empty when they agree.
std::string describe_changes(const DiskSnapshot& before, const DiskSnapshot& after);

}  // namespace orvex::testing
