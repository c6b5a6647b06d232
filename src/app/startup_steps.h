#pragma once
// Start-up steps that belong to other subsystems.
#include "context/app_context.h"

namespace orvex::app {

// Runs the readiness validator over the roots and returns its score (0 when absent).
int run_startup_validation(const context::AppContext& context);

// The number of trashed projects, counted at start-up.
int count_trash_at_startup(context::AppContext& context);

}  // namespace orvex::app
