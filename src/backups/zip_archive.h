#pragma once
// ZIP archives of a folder (deflate) and their safe extraction, on libzip.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace orvex::backups {

namespace fs = std::filesystem;

struct ZipWritten {
  std::size_t entries = 0;            // files and links stored
  std::size_t files = 0;              // regular files stored
  std::vector<std::string> left_out;  // one sentence per link left out
};

// Whether the entry at `relative` ('/' separators) of the folder being archived goes in;
// a folder it refuses is not entered. Without one, everything goes in.
using ZipAdmit = std::function<bool(const std::string& relative, bool folder)>;

// Writes every regular file under `folder` into `zip_path`, stored under its path relative
// to `folder` ('/' separators); folders get no entries of their own. An entry is deflated
// when that makes it smaller and stored as it is otherwise. Unix permissions travel in the
// external attributes; modification times both as DOS time and in the extended-timestamp
// field (UTC, to the second). A symbolic link whose target stays inside `folder`
// (link_stays_inside) becomes a link entry as Info-ZIP writes one (S_IFLNK mode, the
// target as its data); any other link is left out and named in `left_out`. The archive is
// written beside its target and renamed over it at the end, so a failure never leaves half
// an archive. Only entries `admit` accepts are written, so an archive can be made straight
// from a live tree. Memory stays bounded by the deflate budget plus a small record per
// entry. Throws std::runtime_error on failure.
ZipWritten write_folder_zip(const fs::path& folder, const fs::path& zip_path, const ZipAdmit& admit = {});

// What extraction takes on before writing anything: archives that would unpack to more
// than `max_bytes` (or than the destination's file system has free) are refused, and so
// are archives above `ratio_floor` bytes unpacked whose whole unpacks to more than
// `max_ratio` times its compressed size.
inline constexpr std::uint64_t kDefaultExtractLimitBytes = std::uint64_t{20} << 30;
struct ExtractLimits {
  std::uint64_t max_bytes = kDefaultExtractLimitBytes;
  std::uint64_t max_ratio = 1000;
  std::uint64_t ratio_floor = std::uint64_t{8} << 20;
};

struct Extracted {
  std::size_t entries = 0;            // files and links written
  std::vector<std::string> left_out;  // one sentence per entry not written, and why
};

// Extracts every entry of `zip_path` into `destination` (created when missing), checking
// each entry's CRC. Entry names that would leave `destination` (absolute, or with a ".."
// part) are refused. Files keep the owner's rwx and the others' r and x bits of their mode
// only (never setuid, setgid, sticky or group/world write) and their modification time
// (the extended timestamp, else the DOS time). Link entries are made last, and only when
// their target stays inside `destination` and no link lies on their way; others are left
// out and named in `left_out`. Throws std::runtime_error with a sentence when the archive
// cannot be opened, is damaged, holds such a name or goes past `limits` (checked before
// anything is written); what was written so far stays, so callers extract into a new
// folder of their own.
Extracted extract_zip(const fs::path& zip_path, const fs::path& destination,
                      const ExtractLimits& limits = {});
// The same into several destinations at once: each entry is read and checked once and
// written into every one of them (free space is checked for all the copies).
Extracted extract_zip(const fs::path& zip_path, const std::vector<fs::path>& destinations,
                      const ExtractLimits& limits = {});

// Whether a link at `name` (relative to the top of a tree, '/' separators) with `target`
// resolves inside that tree whatever the tree holds: the target is relative, climbs with
// ".." only at its start and never above the top, then only descends.
bool link_stays_inside(const std::string& name, const std::string& target);

// The sentence that names a link left out of a copy or an archive.
std::string link_left_out(const std::string& name, const std::string& target);

}  // namespace orvex::backups
