#pragma once
// The page builder's stored content: module and page saves into the trip tracking file and
// the blotter, and the plain page export. The project comes from the request's host name;
// a request from any other host works on the html starter's own copy.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "context/app_context.h"
#include "core/json_io.h"

namespace orvex::builders {

using Json = core::Json;
namespace fs = std::filesystem;

// "<dev_project>.localhost[:port]" gives the project; anything else gives nothing.
std::optional<std::string> project_from_host(const std::string& host);

// Where a builder request reads and writes.
struct BuilderTarget {
  std::optional<std::string> dev_project;  // empty for the starter template
  fs::path tracking_file;                  // the trip tracking file orvex_dropper.json
  fs::path blotter;                        // empty for the starter template
  fs::path export_dir;                     // where the page export writes
};
BuilderTarget builder_target(const context::AppContext& context, const std::string& host);

// UTC now as ISO 8601 with microseconds and a trailing "Z".
std::string utc_now_iso_z();

struct ModuleSave {
  std::string page;
  std::size_t modules_count = 0;
  std::string timestamp;
};
// Replaces the current page's modules and the settings; stamps both files.
ModuleSave save_builder_modules(const BuilderTarget& target, const Json& modules, const Json& settings);

// Replaces all pages and the current page id in both files.
void save_builder_pages(const BuilderTarget& target, const Json& pages, const std::string& current_page);

// A page's file name: its slug, or "<page id>.html".
std::string page_file_name(const std::string& page_id, const Json& page);
// Refuses (400) a name that is not one plain file name, before anything is written.
void require_plain_file_name(const Json& name, const std::string& what);
// The same for the file name of every page (its slug, or its id as "<id>.html").
void require_page_file_names(const Json& pages);

struct PageExport {
  std::vector<std::string> files;
  fs::path export_path;
};
// Writes each page as a plain document of its stored modules.
PageExport export_pages(const fs::path& export_dir, const Json& pages);

// Writes a JSON file into a folder that must already exist (a missing trip or project
// folder is a failure, not something to create).
void write_json_into_existing_dir(const fs::path& path, const Json& value);
// The parsed file, or an empty object when it does not exist; invalid JSON throws.
Json read_json_or_empty(const fs::path& path);

}  // namespace orvex::builders
