#pragma once
// The program's life: banner, roots, application, registry, server thread, browser,
// validation thread, then sleep until Ctrl+C or a shutdown request.
#include <functional>
#include <string>

#include "context/app_context.h"

namespace orvex::app {

// Runs the workbench; returns the process exit code.
int run_workbench();

// Polls http://localhost:<port>/dashboard until it answers with success (true) or
// `limit_seconds` pass (false).
bool wait_for_server(int port, double limit_seconds = 10.0);

// Opens `url` with the BROWSER command when set, else the platform's opener. Returns an
// error text on failure, empty on success.
std::string open_browser(const context::Settings& settings, const std::string& url);

// The console line for a validation score.
std::string validation_line(int score);

}  // namespace orvex::app
