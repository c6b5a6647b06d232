#pragma once
// What the ZIP writer and reader share beside libzip itself: the archive handle, libzip's
// error texts, and what an entry carries beside its bytes (the Unix mode in the external
// attributes, the extended timestamp that keeps modification times to the second in UTC).
#include <zip.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

namespace orvex::backups {

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;

std::string archive_error(zip_t* archive);
std::string open_error(int code);

// The extended-timestamp extra field (Info-ZIP's "UT", 0x5455): the modification time only,
// the same in the local and the central header.
inline constexpr zip_uint16_t kExtendedTimestampId = 0x5455;
std::string extended_timestamp_field(std::time_t mtime);
// The modification time of such a field (local or central form), or nullopt when it holds none.
std::optional<std::time_t> read_extended_timestamp(const zip_uint8_t* data, zip_uint16_t length);

// The Unix mode an entry was written with, or nullopt when it was not written on Unix.
std::optional<std::uint32_t> entry_unix_mode(zip_t* archive, zip_uint64_t index);

}  // namespace orvex::backups
