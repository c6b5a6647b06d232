#pragma once
// Start-up steps that belong to other subsystems.
#include "app/context/app_context.h"

namespace orvex::app {

// Runs the readiness validator over the roots and returns its score (0 when absent).
int run_startup_validation(const AppContext& context);

// The number of trashed projects, counted at start-up.
int count_trash_at_startup(AppContext& context);

}  // namespace orvex::app
