#pragma once
// Trash marks in a project's blotter, and the one test of whether a record is trashed.
#include <filesystem>
#include <string>

#include "core/json_io.h"

namespace orvex::projects {

using Json = core::Json;
namespace fs = std::filesystem;

// Sets `trash-status` to `status` ("trashed" or "active"), stamps `trashed-at` (or
// `restored-at`, dropping `trashed-at`), merges `extra_fields`, and appends
// {action, timestamp} to `trash-history`. `last_modified` is left alone. False when the
// project has no blotter or the update failed.
bool update_blotter_trash_status(const fs::path& project_dir, const std::string& status,
                                 const Json& extra_fields = Json::object());

// True when `is_trashed` is the boolean true, or the record's trash_status (else
// trash-status), trimmed and lower-cased, is "trashed".
bool project_is_trashed(const Json& record);

}  // namespace orvex::projects
