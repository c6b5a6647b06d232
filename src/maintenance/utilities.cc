// Demo clean-up and the facts about the installation.
#include "maintenance/utilities.h"

#include <cctype>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/fs_util.h"
#include "core/run_command.h"
#include "core/text.h"

namespace orvex::maintenance {

namespace {

// Counted only as whole words; see is_demo_name.
constexpr std::string_view kDemoWords[] = {"demo", "test", "sample", "example", "temp"};
// Each is looked up with core::which to fill available_commands.
constexpr const char* kCheckedCommands[] = {"node", "npm", "git", "ssh", "ssh-keygen"};

// Bytes of other scripts count as letters, so a word inside a non-English name is kept.
bool is_letter(unsigned char c) { return std::isalpha(c) || c >= 0x80; }

// The size is measured before removal, since nothing is left to measure afterwards.
std::uintmax_t remove_measured(const fs::path& folder) {
  const std::uintmax_t size = core::tree_size(folder);
  fs::remove_all(folder);
  return size;
}

// Compilers that define __GNUC__ report major.minor.patch from those macros. Others derive it from
// __cplusplus, where 201703 gives "2017.3.0".
std::string runtime_version() {
#if defined(__GNUC__)
  return std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__) + "." + std::to_string(__GNUC_PATCHLEVEL__);
#else
  return std::to_string(__cplusplus / 100) + "." + std::to_string(__cplusplus % 100) + ".0";
#endif
}

std::string platform_id() {
#if defined(_WIN32)
  return "win32";
#elif defined(__APPLE__)
  return "darwin";
#else
  // Any platform that is neither Windows nor Apple reports "linux".
  return "linux";
#endif
}

}  // namespace

// data_dir is built from the data_root member. That member is already set because members are
// initialised in declaration order, so data_root must stay declared before data_dir.
ORVEXUtilities::ORVEXUtilities(fs::path code_root_in, fs::path data_root_in, fs::path home)
    : code_root(std::move(code_root_in)),
      data_root(std::move(data_root_in)),
      data_dir(data_root / "data"),
      ssh_dir(home / ".ssh") {}

bool is_demo_name(const std::string& name) {
  const std::string lower = core::ascii_lower(name);
  for (std::string_view word : kDemoWords) {
    // Every occurrence is tried, restarting one past the last hit. So "latest-test" is a demo
    // name: the "test" at 2 follows 'a', but the "test" at 7 follows '-' and ends the name.
    for (std::size_t at = lower.find(word); at != std::string::npos; at = lower.find(word, at + 1)) {
      const std::size_t after = at + word.size();
      const bool open_before = at == 0 || !is_letter(static_cast<unsigned char>(lower[at - 1]));
      const bool open_after = after == lower.size() || !is_letter(static_cast<unsigned char>(lower[after]));
      if (open_before && open_after) return true;
    }
  }
  return false;
}

namespace {

// The demo folders of DATA: projects (each with its trip, when there is one) and trips
// left on their own.
struct DemoFolders {
  std::vector<fs::path> projects, trips;
};

DemoFolders find_demo_folders(const fs::path& data_dir) {
  DemoFolders found;
  std::vector<fs::path> folders;
  for (const auto& entry : fs::directory_iterator(data_dir)) {
    if (entry.is_directory() && is_demo_name(entry.path().filename().string())) folders.push_back(entry.path());
  }
  for (const fs::path& folder : folders) {
    const std::string name = folder.filename().string();
    // "demo-site_trip" gives the owner "demo-site"; 5 is the length of "_trip".
    if (core::ends_with(name, "_trip")) {
      const std::string owner = name.substr(0, name.size() - 5);
      // A trip whose project is itself a demo project goes with that project.
      if (!(is_demo_name(owner) && fs::is_directory(data_dir / owner))) found.trips.push_back(folder);
      continue;
    }
    found.projects.push_back(folder);
    // The project's trip is added here even when the trip's own name is not a demo name.
    if (fs::is_directory(data_dir / (name + "_trip"))) found.trips.push_back(data_dir / (name + "_trip"));
  }
  return found;
}

}  // namespace

Json ORVEXUtilities::preview_demo_cleanup() const {
  const DemoFolders found = find_demo_folders(data_dir);
  Json projects = Json::array(), trips = Json::array();
  std::uintmax_t bytes = 0;
  for (const fs::path& folder : found.projects) projects.push_back(folder.filename().string());
  for (const fs::path& folder : found.trips) trips.push_back(folder.filename().string());
  // The byte total covers both lists; the test layout gives 300 + 200 + 10 = 510.
  for (const auto* list : {&found.projects, &found.trips}) {
    for (const fs::path& folder : *list) bytes += core::tree_size(folder);
  }
  return Json{{"projects", projects}, {"trips", trips}, {"bytes", bytes}};
}

Json ORVEXUtilities::cleanup_demo_projects() const {
  Json result = {{"removed_projects", 0}, {"removed_trips", 0}, {"freed_space", 0}, {"errors", Json::array()}};
  std::uintmax_t freed = 0;
  int projects = 0, trips = 0;
  try {
    std::vector<fs::path> folders;
    // The list is taken before anything is removed, so removals do not change what the iteration
    // sees.
    for (const auto& entry : fs::directory_iterator(data_dir)) {
      if (entry.is_directory() && is_demo_name(entry.path().filename().string())) folders.push_back(entry.path());
    }
    for (const fs::path& folder : folders) {
      // Directory order decides whether a trip is visited before or after its project. Either way
      // it is removed and counted once.
      if (!fs::exists(folder)) continue;  // a trip already removed with its project
      // A demo "_trip" folder is removed on its own, whether or not its project exists.
      if (core::ends_with(folder.filename().string(), "_trip")) {
        freed += remove_measured(folder);
        ++trips;
        continue;
      }
      freed += remove_measured(folder);
      ++projects;
      const fs::path trip = data_dir / (folder.filename().string() + "_trip");
      if (fs::is_directory(trip)) {
        freed += remove_measured(trip);
        ++trips;
      }
    }
  } catch (const std::exception& error) {
    // A failure stops the clean-up, but the counts and space of what was already removed are still
    // reported.
    result["errors"].push_back(error.what());
  }
  result["removed_projects"] = projects;
  result["removed_trips"] = trips;
  result["freed_space"] = freed;
  return result;
}

Json ORVEXUtilities::get_system_info() const {
  Json info = {{"platform", platform_id()},
               {"runtime_version", runtime_version()},
               {"orvex_code_root", code_root.string()},
               {"orvex_data_root", data_root.string()},
               {"data_directory", data_dir.string()}};
  try {
    int projects = 0, trips = 0;
    std::uintmax_t total = 0;
    // Without an error code, a missing data folder throws here. The answer then keeps the path
    // fields and gains an "error" entry.
    for (const auto& entry : fs::directory_iterator(data_dir)) {
      // Only folders count. Any folder not ending in "_trip", hidden ones included, is a project,
      // and loose files add nothing to total_size.
      if (!entry.is_directory()) continue;
      (core::ends_with(entry.path().filename().string(), "_trip") ? trips : projects) += 1;
      total += core::tree_size(entry.path());
    }
    info["projects_count"] = projects;
    info["trips_count"] = trips;
    info["total_size"] = total;
    Json commands = Json::object();
    for (const char* command : kCheckedCommands) commands[command] = core::which(command).has_value();
    info["available_commands"] = commands;
    int keys = 0;
    std::error_code error;
    // A missing SSH folder just gives zero keys; each *.pub entry counts as one key.
    for (const auto& entry : fs::directory_iterator(ssh_dir, error)) {
      if (entry.path().extension() == ".pub") ++keys;
    }
    info["ssh_keys_count"] = keys;
  } catch (const std::exception& error) {
    info["error"] = error.what();
  }
  return info;
}

}  // namespace orvex::maintenance
