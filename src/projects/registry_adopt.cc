// Start-up pick-up of project folders the registry file does not list. A creation cut off
// between writing the first blotter and saving the registry leaves such a folder: without
// this it stays invisible after a restart while its name stays taken.
#include <algorithm>
#include <iostream>
#include <vector>

#include "core/text.h"
#include "projects/project_config.h"
#include "projects/project_folders.h"
#include "projects/record_fields.h"
#include "projects/registry.h"

namespace orvex::projects {

namespace {

// Folders directly in DATA whose blotter names them and would pass creation's checks.
std::vector<std::string> project_folders_on_disk(const fs::path& data) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(data, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_error;
    if (!it->is_directory(type_error) || it->is_symlink(type_error)) continue;
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    const std::optional<Json> blotter = project_folder_blotter(it->path());
    if (!blotter) continue;
    try {
      validate_blotter(*blotter);
    } catch (const ProjectConfigError&) {
      continue;  // a refused form's leftover is no project
    }
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

int register_unlisted_projects(const context::AppContext& context) {
  const fs::path path = registry_path(context);
  std::error_code ec;
  if (!fs::exists(path, ec)) load_project_registry(context);  // rebuilds and writes the file
  std::string error;
  std::optional<Json> registry = core::read_json_file(path, &error);
  // A damaged file is left for the user or the rebuild endpoint; it is never overwritten here.
  if (!registry || !registry->is_object() || !(*registry)["projects"].is_object()) return 0;
  Json& listed = (*registry)["projects"];
  int added = 0;
  for (const std::string& name : project_folders_on_disk(context.data)) {
    if (listed.contains(name)) continue;
    Json blotter = *project_folder_blotter(context.data / name);
    strip_ftp_passwords(blotter);
    listed[name] = std::move(blotter);
    std::cout << " Registered project found on disk: " << name << std::endl;
    ++added;
  }
  if (added > 0) save_project_registry(context, std::move(*registry));
  return added;
}

}  // namespace orvex::projects
