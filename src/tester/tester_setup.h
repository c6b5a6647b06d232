#pragma once
// Joins the optional tester hooks to the application: hands them the time machine's
// operations and puts them where project creation finds them.
#include "context/app_context.h"
#include "tester/beta_tester_hooks.h"

namespace orvex::tester {

// The project time machine's operations for the hooks. The ignore test also refuses every
// file the secret rules hide (keys, tokens, security folders), whatever the patterns say.
SnapshotOperations time_machine_operations(const context::AppContext& context);

// Start-up: makes the hooks from the data root and lets project creation call them.
void install_beta_tester(context::AppContext& context);

}  // namespace orvex::tester
