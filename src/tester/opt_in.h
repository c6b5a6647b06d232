#pragma once
// Joining and leaving the tester programme: the flag in the session state file, the
// description of the machine and browser, and the first system snapshot.
#include "context/app_context.h"

namespace orvex::tester {

using Json = core::Json;
namespace fs = std::filesystem;

// The machine's description: os, os_version, platform, cpp_runtime, machine, processor.
Json system_description();

// Stores `tester_mode` and `tester_opt_in_timestamp` in .micro-dot (every other member
// kept); on joining also writes tester_diagnostics.json and takes the "tester-start" system
// snapshot (whose failure is only printed). Throws when .micro-dot cannot be read or written.
void tester_opt_in(const context::AppContext& context, const Json& opt_in, const Json& timestamp,
                   const Json& browser_diagnostics);

}  // namespace orvex::tester
