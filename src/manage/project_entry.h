#pragma once
// Operations on one entry of the registry: making it the registry's current project,
// removing a project with its files, and noting when it was last looked at.
#include <string>

#include "context/app_context.h"

namespace orvex::manage {

// Sets the registry file's `current_project` and `last_switched` and writes the whole
// loaded registry (computed fields and statistics included). The session state is left
// alone. Refusal 404 when the registry has no such entry; other failures throw.
void switch_project(const context::AppContext& context, const std::string& dev_project);

// Deletes DATA/<dev_project> and its trip directory (whatever their trash state), drops the
// entry from the registry file and clears `current_project` there when it named the
// project. The in-memory map and the session state are left alone. Refusal 404 when
// the registry has no such entry; a failure part-way leaves deleted what was deleted.
void remove_project(const context::AppContext& context, const std::string& dev_project);

// Stamps `last_accessed` on the in-memory record and merges the map into the registry
// file. Refusal 404 when the project is not in the in-memory map.
void record_project_access(context::AppContext& context, const std::string& dev_project);

}  // namespace orvex::manage
