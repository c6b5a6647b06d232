/*
 * Works out where the user's data lives, then fills the AppContext paths below the code and data
 * roots and creates the writable folders.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "context/app_context.h"

namespace orvex::context {

namespace {

fs::path home_dir() {
  // Fallback order: a non-empty HOME, then the password entry of the current user, then the
  // working directory.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return fs::current_path();
}

}  // namespace

fs::path get_data_root(const Settings& settings, const fs::path& code_root) {
  if (settings.self_contained) return code_root;
#if defined(__APPLE__)
  return home_dir() / "Library" / "Application Support" / "ORVEX";
#elif defined(_WIN32)
  const char* local = std::getenv("LOCALAPPDATA");
  return (local && *local ? fs::path(local) : home_dir() / "AppData" / "Local") / "ORVEX";
#else
  return home_dir() / ".orvex";
#endif
}

void init_roots(AppContext& context, const fs::path& code_root, const fs::path& data_root) {
  // Both roots are made absolute and normalised, so a later change of the working directory does
  // not move any derived path.
  context.code_root = fs::absolute(code_root).lexically_normal();
  context.data_root = fs::absolute(data_root).lexically_normal();
  context.templates = context.code_root / "templates";
  context.static_dir = context.code_root / "static";
  context.data = context.data_root / "data";
  context.change_tracking = context.data_root / "change_tracking";
  context.universe_dir = context.data / "waypoint-universe";
  // create_directories succeeds when the folders already exist and throws
  // std::filesystem::filesystem_error when it cannot create them; templates and static are only
  // read and are never created.
  fs::create_directories(context.data);
  fs::create_directories(context.change_tracking);
  fs::create_directories(context.universe_dir);
}

}  // namespace orvex::context
