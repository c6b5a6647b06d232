#pragma once
// Admin panels injected into a project's pages stay out of copies made for deployment,
// according to the project's admin-panel option.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/regex.h"

namespace orvex::backups {

namespace fs = std::filesystem;

// Whether panels stay in pages copied for `environment` ("dev", "stage", "prod") under
// `option` ("dev-only", "dev-stage", "all-environments", "remove-all"; anything else
// counts as "dev-only"; an unknown environment removes them).
bool admin_panels_stay(std::string_view option, std::string_view environment);

class AdminPanelCleaner {
 public:
  AdminPanelCleaner();

  // The page without panels, blank-line runs squeezed and the removal comment before
  // every </head>.
  std::string clean_text(std::string_view html, std::string_view environment) const;

  // Cleans every *.html file under `root` in place (rewritten only when changed) unless
  // panels stay; when they do not, also deletes `root/admin-panels.html`. A file that
  // cannot be processed is reported on the console and left as it was.
  void clean_tree(const fs::path& root, std::string_view option, std::string_view environment) const;

  const std::vector<core::Regex>& patterns() const { return patterns_; }

 private:
  std::vector<core::Regex> patterns_;
  core::Regex blank_lines_;
  core::Regex panel_word_;
};

}  // namespace orvex::backups
