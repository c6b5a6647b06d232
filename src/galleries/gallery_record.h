#pragma once
// The gallery data file: where its copies live inside a project, and how a record is read
// and written. Media generation includes this to write the records it builds.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "context/app_context.h"
#include "core/json_io.h"

namespace orvex::galleries {

using Json = core::Json;
namespace fs = std::filesystem;

inline constexpr const char* kGalleryFileName = "gallery-data.json";

// The four copies in search order: trip, dist, src, source.
std::vector<fs::path> gallery_copy_paths(const context::AppContext& context, const std::string& dev_project);
fs::path trip_copy_path(const context::AppContext& context, const std::string& dev_project);
fs::path dist_copy_path(const context::AppContext& context, const std::string& dev_project);
fs::path source_copy_path(const context::AppContext& context, const std::string& dev_project);

// The first copy that exists, in search order.
std::optional<fs::path> find_gallery_copy(const context::AppContext& context, const std::string& dev_project);

// Parses one copy; throws std::runtime_error with the reason when it is missing or not JSON.
Json read_gallery_record(const fs::path& path);

// Writes one copy atomically (indent 2, non-ASCII as is); throws on failure.
void write_gallery_record(const fs::path& path, const Json& record);

// One copy the write-back tried: its path and, when it failed, why.
struct CopyWrite {
  fs::path path;
  std::string error;  // empty when written
};

// Overwrites every copy that exists now with `record`; a copy that cannot be written is
// skipped and the others are still written.
std::vector<CopyWrite> write_back_copies(const context::AppContext& context, const std::string& dev_project,
                                         const Json& record);

// The record answered for a gallery that has no copy at all.
Json default_gallery_record();

// The photo list of a record (empty when absent or not a list).
Json photos_of(const Json& record);

// Whether a value counts as given: not null, false, 0, or an empty text, list or object.
bool is_given(const Json& value);

}  // namespace orvex::galleries
