#pragma once
#include <filesystem>

#include "context/app_context.h"

namespace orvex::app {

// The folder of the read-only resources: ORVEX_CODE_ROOT when set; the executable's own
// folder when it holds templates/ (an unpacked, portable copy); the repository's
// resources/ for a development build; the installed data folder otherwise.
std::filesystem::path get_code_root(const context::Settings& settings);

}  // namespace orvex::app
