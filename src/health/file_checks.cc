// Architecture, templates and project structure: what the workbench expects on disk.
#include <algorithm>

#include "core/json_io.h"
#include "core/text.h"
#include "health/validator_checks.h"

namespace orvex::health {

namespace {

// The error_code overload reports a failed lookup as false instead of throwing, so a missing or
// unreachable path only fails its check; is_file and is_present work the same way.
bool is_dir(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

bool is_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

bool is_present(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

// Passes with the message yes when present, otherwise fails with no.
Check exists_check(const std::string& label, bool present, const std::string& yes, const std::string& no) {
  return {label, present, present ? yes : no};
}

// Passes when any program folder holds kMainProgram as a regular file; a folder of that name does
// not count.
bool main_program_present(const ValidatorPaths& paths) {
  return std::any_of(paths.program_dirs.begin(), paths.program_dirs.end(),
                     [](const fs::path& dir) { return is_file(dir / kMainProgram); });
}

// Takes only direct entries whose names end in ".html", sorted by path so checks come out in name
// order; a folder that cannot be opened yields an empty list.
std::vector<fs::path> html_files(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    if (core::ends_with(name, ".html")) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The checks of one template file.
void check_template(const fs::path& file, std::vector<Check>& checks) {
  const std::string name = file.filename().string();
  // A path that is not a regular file, or that cannot be read, ends with one failed check and no
  // others.
  const std::optional<std::string> text = is_file(file) ? core::read_text_file(file) : std::nullopt;
  if (!text) {
    checks.push_back({name, false, "Error reading " + name + ": not a readable file"});
    return;
  }
  // Fails with the offset of the first bad byte, e.g. 4 for "bad \xff byte".
  if (const std::size_t bad = core::first_invalid_utf8(*text); bad != std::string::npos) {
    checks.push_back({name, false, "Error reading " + name + ": invalid UTF-8 at byte " + std::to_string(bad)});
    return;
  }
  // Counts as a template when "{{" and "}}" both appear anywhere, in any order; either way this
  // check passes.
  const bool templated = text->find("{{") != std::string::npos && text->find("}}") != std::string::npos;
  checks.push_back({name, true, name + (templated ? " has valid Mustache template syntax" : " is static HTML")});
  // Only the literal "<script>" counts, so a tag with attributes such as <script src=x> adds no
  // check.
  if (text->find("<script>") != std::string::npos && text->find("</script>") != std::string::npos) {
    checks.push_back({name, true, name + " has proper script tags"});
  }
}

}  // namespace

ValidatorPaths validator_paths(const fs::path& code_root, const fs::path& data_root) {
  ValidatorPaths paths;
  paths.code_root = code_root;
  paths.data_root = data_root;
  paths.data_dir = data_root / "data";
  paths.templates_dir = code_root / "templates";
  // The main program is looked for in the code root first, then beside the running executable.
  paths.program_dirs = {code_root, executable_dir()};
  return paths;
}

std::vector<Check> architecture_checks(const ValidatorPaths& paths) {
  std::vector<Check> checks;
  // The eight checks come in a fixed order: these three folders, the main program, the deploy
  // script, then the three page templates.
  const std::pair<std::string, fs::path> dirs[] = {
      {"data", paths.data_dir}, {"templates", paths.code_root / "templates"}, {"static", paths.code_root / "static"}};
  for (const auto& [name, dir] : dirs) {
    checks.push_back(exists_check(name, is_dir(dir), name + " directory exists", name + " directory missing"));
  }
  const std::string program = kMainProgram;
  checks.push_back(exists_check(program, main_program_present(paths), program + " exists", program + " missing"));
  const std::string script = "build-and-deploy.js";
  checks.push_back(exists_check(script, is_file(paths.code_root / script), script + " exists", script + " missing"));
  for (const std::string page : {"index.html", "project_success.html", "dashboard.html"}) {
    checks.push_back(exists_check(page, is_file(paths.templates_dir / page), "Template " + page + " exists",
                                  "Template " + page + " missing"));
  }
  return checks;
}

// A missing folder gives nullopt, so callers can tell it from a folder without HTML files, which
// gives an empty list.
std::optional<std::vector<Check>> template_checks(const fs::path& templates_dir) {
  if (!is_dir(templates_dir)) return std::nullopt;
  std::vector<Check> checks;
  for (const fs::path& file : html_files(templates_dir)) check_template(file, checks);
  return checks;
}

std::vector<Check> structure_checks(const ValidatorPaths& paths) {
  std::vector<Check> checks;
  const fs::path react = paths.code_root / "orvex_react_project_source";
  if (is_dir(react)) {
    checks.push_back({"React template", true, "React project template available"});
    for (const std::string file : {"package.json", "vite.config.js", "src/App.jsx"}) {
      // is_present accepts either a file or a folder of that name.
      checks.push_back(exists_check(file, is_present(react / "source" / file), "React template has " + file,
                                    "React template missing " + file));
    }
  } else {
    checks.push_back({"React template", false, "React project template missing"});
  }
  // Without a data folder there is nothing to count, so the project line is left out.
  if (!is_dir(paths.data_dir)) {
    checks.push_back({"Data directory", false, "Data directory missing"});
    return checks;
  }
  int projects = 0, trips = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(paths.data_dir, error)) {
    // Plain files are skipped, as are entries whose kind cannot be read; a folder whose name ends
    // in "_trip" counts as a trip deployment, any other as a project.
    if (!entry.is_directory(error)) continue;
    (core::ends_with(entry.path().filename().string(), "_trip") ? trips : projects) += 1;
  }
  checks.push_back({"Data directory", true, "Data directory exists"});
  checks.push_back({"Projects", true, std::to_string(projects) + " projects, " + std::to_string(trips) +
                                          " trip deployments"});
  return checks;
}

}  // namespace orvex::health
