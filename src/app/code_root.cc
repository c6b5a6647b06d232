/*
 * Picks the folder of read-only resources by trying, in order, an explicit override, the
 * executable's own folder when it holds templates/, then the configured install or development
 * locations.
 */
#include "app/code_root.h"

#include <unistd.h>

namespace orvex::app {

namespace fs = std::filesystem;

namespace {

fs::path executable_dir() {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  // When /proc/self/exe cannot be read, the current working directory stands in for the
  // executable's folder.
  return error ? fs::current_path() : self.parent_path();
}

}  // namespace

fs::path get_code_root(const context::Settings& settings) {
  if (!settings.code_root_override.empty()) return fs::absolute(settings.code_root_override);
  std::error_code error;
  const fs::path beside = executable_dir();
  if (fs::is_directory(beside / "templates", error)) return beside;
  if (beside == fs::path(ORVEX_INSTALL_BINDIR)) return ORVEX_INSTALL_RESOURCES;
  if (fs::is_directory(ORVEX_DEV_RESOURCES, error)) return ORVEX_DEV_RESOURCES;
  return ORVEX_INSTALL_RESOURCES;
}

}  // namespace orvex::app
