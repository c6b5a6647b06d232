#pragma once
// Version numbering of backups, the per-project history file and the backup fields of the
// blotter. The manager writes its files with non-ASCII characters escaped.
#include <filesystem>
#include <optional>
#include <string>

#include "core/json_io.h"

namespace orvex::backups {

using Json = core::Json;
namespace fs = std::filesystem;

inline constexpr const char* kHistoryFileName = "backup_history.json";

// A text that reads whole as a finite decimal number ("2", "2.0", " 2.5 ").
std::optional<double> read_decimal(const std::string& text);

// "2024-05-01_v2.0".
std::string version_folder_name(const std::string& date, double version);

// Today's local date as YYYY-MM-DD.
std::string today_date();

// The next version for `date`: the base when nothing of that date exists, else the largest
// number among the backup folder's "<date>_v<n>" folders and (when the backup folder
// exists) the history entries of that date, plus 0.1, to one decimal.
double next_backup_version(const fs::path& backup_dir, const std::string& date, double base_version);

// The history of a project, `{backups: [...]}`; an empty history when the file is missing.
// Throws std::runtime_error when it exists and cannot be read.
Json read_backup_history(const fs::path& project_dir);

// Whether the history holds an entry for the version folder `version`; false when the
// history cannot be read.
bool history_records_version(const fs::path& project_dir, const std::string& version);
// The same for a history already read (read_backup_history).
bool history_records_version(const Json& history, const std::string& version);

// Puts `entry` first in the history (a history that cannot be read starts again with just
// it). Throws when the file cannot be written.
void add_backup_history_entry(const fs::path& project_dir, const Json& entry);

// Writes each member of `record` into the blotter as backup_<member>, with last_modified
// now. Throws when the blotter is missing, unreadable or cannot be written.
void write_blotter_backup_fields(const fs::path& project_dir, const Json& record);

// The blotter's content, or an empty object when it is missing or unreadable.
Json read_blotter_or_empty(const fs::path& project_dir);

}  // namespace orvex::backups
