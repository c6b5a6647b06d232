/*
 * Rewrites a project folder in place. update_pages walks every .html file, injecting the type's
 * snippets into index.html files and then replacing CURRENT_PROJECT. update_scripts then does the
 * plain replacement for .js and after that .jsx files. Files are visited in sorted path order and
 * written only when their text changed. Progress and missing snippets go to standard output, and
 * the public function catches the first exception, so files after it stay as they were.
 */
#include "creation/placeholders.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "core/json_io.h"
#include "core/text.h"

namespace orvex::creation {

namespace {

constexpr const char* kPlaceholder = "CURRENT_PROJECT";

// Files below `directory` whose names end with `suffix`, in a stable order.
std::vector<fs::path> files_ending_with(const fs::path& directory, const std::string& suffix) {
  std::vector<fs::path> found;
  // recursive_directory_iterator throws when the directory is missing or unreadable, and the
  // public function's catch turns that into a printed error.
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    if (entry.is_regular_file() && core::ends_with(entry.path().filename().string(), suffix)) {
      found.push_back(entry.path());
    }
  }
  // Sorting makes the visiting order independent of directory iteration order, which the standard
  // leaves unspecified.
  std::sort(found.begin(), found.end());
  return found;
}

// Reads the whole file and rejects invalid UTF-8, so a binary or otherwise encoded file stops the
// run instead of being rewritten.
std::string read_utf8(const fs::path& file) {
  auto text = core::read_text_file(file);
  if (!text) throw std::runtime_error("cannot read " + file.string());
  if (!core::is_valid_utf8(*text)) {
    throw std::runtime_error("'utf-8' codec can't decode " + file.string());
  }
  return *text;
}

// One snippet injection: the marker element to find, the snippet file that replaces it, and the
// message prefixes printed on success and when the snippet is missing.
struct Marker {
  std::string element;
  fs::path snippet;
  std::string injected_line;   // with {relative} to fill in
  std::string missing_line;
};

// Leaves the page alone when the marker is absent, and keeps the marker with a printed notice when
// the snippet file is missing; otherwise the marker is replaced by the snippet's text.
void inject(std::string& page, const Marker& marker, const std::string& relative) {
  if (page.find(marker.element) == std::string::npos) return;
  std::error_code error;
  if (!fs::is_regular_file(marker.snippet, error)) {
    std::cout << marker.missing_line << marker.snippet.string() << std::endl;
    return;
  }
  page = core::replace_all(page, marker.element, read_utf8(marker.snippet));
  std::cout << marker.injected_line << relative << std::endl;
}

// Example: type react gives the marker <div id="orvex-modules-loader_react"></div> and the snippet
// static_dir/orvex_modules_loader_injection_react.html.
std::vector<Marker> markers_for(const std::string& type, const fs::path& static_dir) {
  return {
      {"<div id=\"orvex-modules-loader_" + type + "\"></div>",
       static_dir / ("orvex_modules_loader_injection_" + type + ".html"),
       " Injected " + type + " module loaders into ", " Module loaders injection file not found: "},
      {"<div id=\"orvex-next-steps_" + type + "\"></div>",
       static_dir / ("orvex_next_steps_injection_" + type + ".html"), " Injected " + type + " next steps into ",
       " Next steps injection file not found: "},
  };
}

void update_pages(const fs::path& directory, const std::string& dev_project, const std::string& project_type,
                  const fs::path& static_dir) {
  for (const fs::path& file : files_ending_with(directory, ".html")) {
    const std::string relative = file.lexically_relative(directory).string();
    const std::string original = read_utf8(file);
    std::string page = original;
    // Only files named exactly index.html, at any depth, get injections, and only when a project
    // type is given.
    if (!project_type.empty() && file.filename() == "index.html") {
      for (const Marker& marker : markers_for(project_type, static_dir)) inject(page, marker, relative);
    }
    // Injection comes first, so a CURRENT_PROJECT inside an injected snippet is replaced as well.
    page = core::replace_all(page, kPlaceholder, dev_project);
    // Comparing with the original skips writing unchanged files and avoids printing an Updated
    // line for them.
    if (page != original) {
      core::write_text_file(file, page);
      std::cout << " Updated " << relative << std::endl;
    }
  }
}

void update_scripts(const fs::path& directory, const std::string& dev_project, const std::string& suffix) {
  for (const fs::path& file : files_ending_with(directory, suffix)) {
    const std::string text = read_utf8(file);
    // Scripts get no injections, so the presence of the placeholder alone decides whether the file
    // is written.
    if (text.find(kPlaceholder) == std::string::npos) continue;
    core::write_text_file(file, core::replace_all(text, kPlaceholder, dev_project));
    std::cout << " Updated " << file.lexically_relative(directory).string() << std::endl;
  }
}

}  // namespace

void replace_current_project_placeholders(const fs::path& directory, const std::string& dev_project,
                                          const std::string& project_type, const fs::path& static_dir) {
  // The first exception from any step stops all later files and steps; it is printed, not
  // rethrown, so callers never see a failure.
  try {
    update_pages(directory, dev_project, project_type, static_dir);
    update_scripts(directory, dev_project, ".js");
    update_scripts(directory, dev_project, ".jsx");
  } catch (const std::exception& error) {
    std::cout << " Error replacing placeholders: " << error.what() << std::endl;
  }
}

}  // namespace orvex::creation
