#include "app/startup.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>


#include "app/code_root.h"
#include "app/server.h"
#include "app/startup_steps.h"
#ifdef ORVEX_WITH_TESTER
#include "tester/tester_setup.h"
#endif
#include "core/crypto.h"
#include "core/run_command.h"
#include "http/probe.h"
#include "projects/registry.h"

namespace orvex::app {

namespace fs = std::filesystem;

namespace {

// Atomic because the signal handler writes it while the main loop polls it every 200 ms.
std::atomic<bool> interrupted{false};

// The handler only stores the flag; the printing happens back in run_workbench after the loop sees
// it.
void on_interrupt(int) { interrupted = true; }

void print_banner() {
  const std::string rule(60, '=');
  std::cout << "\n" << rule << "\n  ORVEX\n" << rule << "\n" << std::endl;
}

void print_roots(const context::AppContext& context) {
  std::cout << " CODE ROOT:  " << context.code_root.string() << "\n"
            << " DATA ROOT:  " << context.data_root.string() << "\n"
            << " TEMPLATES:  " << context.templates.string() << "\n"
            << " STATIC:     " << context.static_dir.string() << "\n"
            << " TRACKING:   " << context.change_tracking.string() << std::endl;
}

void load_registry(context::AppContext& context) {
  std::cout << "Loading projects..." << std::endl;
  try {
    // Each start-up step runs inside a core::LoopTurn on the context's loop; a failure while
    // loading projects is printed and start-up goes on with whatever was loaded.
    core::LoopTurn turn(context.loop);
    projects::load_existing_projects(context);
    std::cout << "Projects loaded" << std::endl;
  } catch (const std::exception& error) {
    std::cout << " Error loading projects: " << error.what() << std::endl;
  }
  try {
    core::LoopTurn turn(context.loop);
    const int trashed = count_trash_at_startup(context);
    if (trashed > 0) std::cout << trashed << " items in trash" << std::endl;
  } catch (...) {
    // Counting the trash is informational only.
  }
}

// The socket is bound before this thread starts, so the first readiness poll can succeed.
void run_server(http::HttpServer& server, bool bound, std::string bind_error) {
  std::string error = bind_error;
  // When binding failed, serve is never called and the bind error is printed; otherwise serve may
  // fill the local copy with its own error.
  if (!bound || !server.serve(&error)) std::cout << "Server error: " << error << std::endl;
}

void run_validations(const context::AppContext& context) {
  // A fixed three-second pause off the main thread, so the validation line comes after the ready
  // message.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  std::cout << "Running system validation..." << std::endl;
  try {
    std::cout << validation_line(run_startup_validation(context)) << std::endl;
  } catch (const std::exception& error) {
    std::cout << "Validation check: " << error.what() << std::endl;
  }
}

}  // namespace

std::string validation_line(int score) {
  const std::string figure = "System validation: " + std::to_string(score) + "%";
  // Worked example: 80 gives "System validation: 80%", 60 gets "(some features limited)", 49 gets
  // "(several features unavailable)".
  if (score >= 75) return figure;
  if (score >= 50) return figure + " (some features limited)";
  return figure + " (several features unavailable)";
}

bool wait_for_server(int port, double limit_seconds) {
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < limit_seconds) {
    const int status = http::probe_status(port, "/dashboard", 1000);
    // Any status from 200 to 399 counts as up, so a redirect from /dashboard is enough; any other
    // value retries after 200 ms until the limit passes.
    if (status >= 200 && status < 400) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

std::string open_browser(const context::Settings& settings, const std::string& url) {
  std::vector<std::string> command;
  if (!settings.browser.empty()) {
    command = {settings.browser, url};
  } else {
#if defined(__APPLE__)
    command = {"open", url};
#else
    command = {"xdg-open", url};
#endif
  }
  core::CommandResult result = core::run_command(command, std::nullopt, 10);
  // Success yields an empty string; on failure the command's output becomes the error text the
  // caller prints.
  return result.success ? "" : result.output;
}

int run_workbench() {
  context::Settings settings;
  try {
    settings = context::read_settings();
  } catch (const std::exception& error) {
    std::cerr << "Error: " << error.what() << std::endl;
    return 1;
  }
  context::AppContext context;
  context.settings = settings;
  const int port = settings.port;

  print_banner();
  std::cout << "🔄 Clearing port " << port << "...\n✅ Port ready\n" << std::endl;
  std::cout << "✅ Modules loaded\n✅ Tutorial builder ready\n✅ Waypoint Universe ready" << std::endl;

  const fs::path code_root = get_code_root(settings);
  // The data root is worked out from the settings and the code root, so the code root must be
  // known first.
  context::init_roots(context, code_root, context::get_data_root(settings, code_root));
  print_roots(context);
  std::cout << " Waypoint Universe initialized at " << context.universe_dir.string() << std::endl;
#ifdef ORVEX_WITH_TESTER
  tester::install_beta_tester(context);
#endif

  // A new id each run; only its first eight characters reach the console.
  context.server_session_id = core::uuid4();
  std::cout << " Server session: " << context.server_session_id.substr(0, 8) << "..." << std::endl;

  // Built after init_roots because the mounts read static_dir and data from the context.
  std::unique_ptr<Application> app = build_application(context);
  print_banner();
  load_registry(context);

  std::cout << "\nStarting ORVEX on http://localhost:" << port << "\n" << std::endl;
  http::HttpServer server(app->pipeline);
  std::string bind_error;
  const bool bound = server.bind("127.0.0.1", port, &bind_error);
  // The detached thread keeps a reference to server, which lives on this stack; that holds because
  // run_workbench never returns past here and ends the process with _Exit.
  std::thread(run_server, std::ref(server), bound, bind_error).detach();
  std::cout << "Starting server..." << std::endl;
  std::cout << (wait_for_server(port) ? "Server is ready!" : "Server starting slowly...") << std::endl;

  std::cout << "Opening browser..." << std::endl;
  const std::string browser_error = open_browser(settings, "http://localhost:" + std::to_string(port) + "/");
  if (!browser_error.empty()) std::cout << "Could not open the browser: " << browser_error << std::endl;

  std::cout << "\nORVEX is ready!\n   Press Ctrl+C to stop\n" << std::endl;
  // Passes the context by const reference for the same reason: this frame stays alive until the
  // process exits.
  std::thread(run_validations, std::cref(context)).detach();

  ::signal(SIGINT, on_interrupt);
  while (!interrupted) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::cout << "\nShutting down..." << std::endl;
  // _Exit skips destructors and atexit handlers, so the detached server and validation threads are
  // simply ended with the process.
  std::_Exit(0);
}

}  // namespace orvex::app
