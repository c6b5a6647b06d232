#pragma once
// ZIP archives of a folder (deflate) and their safe extraction, on libzip.
#include <cstddef>
#include <filesystem>

namespace orvex::backups {

namespace fs = std::filesystem;

// Writes every regular file under `folder` into `zip_path`, compressed with deflate and
// stored under its path relative to `folder` ('/' separators); folders get no entries of
// their own. Unix permissions and modification times travel with each entry. The archive
// is written beside its target and renamed over it at the end, so a failure never leaves
// half an archive. Returns the number of entries; throws std::runtime_error on failure.
std::size_t write_folder_zip(const fs::path& folder, const fs::path& zip_path);

// Extracts every entry of `zip_path` into `destination` (created when missing), checking
// each entry's CRC. Entry names that would leave `destination` (absolute, or with a ".."
// part) are refused. Throws std::runtime_error naming the problem when the archive cannot
// be opened, is damaged or holds such a name; what was written so far stays, so callers
// extract into a folder of their own.
std::size_t extract_zip(const fs::path& zip_path, const fs::path& destination);

}  // namespace orvex::backups
