#pragma once
// The trash: a reversible mark in a project's blotter (and a second record in the session
// state), never a move. Trashed projects keep their files until deleted for good.
#include <optional>
#include <string>

#include "context/app_context.h"
#include "core/json_io.h"

namespace orvex::manage {

using Json = core::Json;
namespace fs = std::filesystem;

// The trash store under DATA that emptying the trash removes; nothing writes into it.
inline constexpr const char* kTrashDirName = ".orvex_trash";

// How trash answers, log lines and session entries name a project: the blotter's
// `project-name` when it has one, else `dev_project`.
std::string trash_label(const Json& blotter, const std::string& dev_project);

// The name a label may give to a directory. `project-name` is free text, so a label that
// is not one plain directory name (separators, "..") falls back to `dev_project`.
std::string label_dir_name(const std::string& label, const std::string& dev_project);

// Whether a blotter value counts as set: false, null, 0, "" and empty lists do not.
bool truthy_value(const Json& value);

struct TrashOutcome {
  std::string label;
  bool was_current = false;  // the session's current project was this one (and is now cleared)
};

// Marks the project trashed (a project without a blotter is still recorded in the session
// state), clears the session's current project when it was this one, and merges the
// in-memory map into the registry file. Refusal 404 without DATA/<dev_project>;
// other failures throw.
TrashOutcome trash_project(context::AppContext& context, const std::string& dev_project);

// Marks a trashed project active again and puts it first among the recent projects.
// Returns the label. Refusals: 404 ("Project not found", "Project blotter not
// found"), 400 ("Project is not trashed"), both before anything changes.
std::string restore_project(context::AppContext& context, const std::string& dev_project);

// Deletes a trashed project's directory and its trip directory. Returns the label. The
// same refusals as restore_project.
std::string permanently_delete_project(context::AppContext& context, const std::string& dev_project);

// Projects whose blotter has a true `is_trashed`: {dev_project (label), project_type,
// trashed_at}, newest first and those without a time before all others.
Json list_trash(const context::AppContext& context);

// Removes DATA/.orvex_trash and clears the session's trash entries. The number of
// sub-directories it held, or nullopt when there was no trash directory.
std::optional<int> empty_trash(context::AppContext& context);

// The number of loaded registry entries marked trashed (0 when the registry cannot be
// loaded); printed for start-up.
int get_actual_trash_count(context::AppContext& context);

}  // namespace orvex::manage
