#pragma once
// Switching a project's registered admin modules on and off. The blotter keeps the flags;
// the trip's image-tracking file gets a copy, since the built site reads its
// configuration from there.
#include <string>

#include "context/app_context.h"

namespace orvex::manage {

// Sets `enabled` of a registered module (and the blotter's `last_modified`), writes the
// blotter back, then copies the blotter facts into DATA/<dev_project>_trip/orvex_dropper.json
// when both files exist. Refusal 404 "Blotter not found" without a blotter, and
// "Module '<id>' is not registered for this project" (nothing written) for an id the
// blotter's admin_modules lacks; other failures throw.
void set_module_enabled(const context::AppContext& context, const std::string& dev_project,
                        const std::string& module_id, bool enabled);

}  // namespace orvex::manage
