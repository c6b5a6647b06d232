#pragma once
// Filling a new project's identifier into its pages and scripts, and injecting the
// snippets of its type into its index pages.
#include <filesystem>
#include <string>

namespace orvex::creation {

namespace fs = std::filesystem;

// Every .html file below `directory` gets CURRENT_PROJECT replaced by `dev_project`; files
// named index.html first get the modules-loader and next-steps markers of `project_type`
// replaced by the snippets in `static_dir` (when the type is given). Then .js and .jsx
// files. The first failure ends the replacement and is printed; nothing is thrown.
void replace_current_project_placeholders(const fs::path& directory, const std::string& dev_project,
                                          const std::string& project_type, const fs::path& static_dir);

}  // namespace orvex::creation
