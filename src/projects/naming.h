#pragma once
// How a project identifier is made from what the user typed: cleaned to a name that is
// safe as a directory, a host-name label and a registry key, then made unique.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/json_io.h"

namespace orvex::projects {

using Json = core::Json;
namespace fs = std::filesystem;

// Unicode lower-casing, code point by code point, with the simple case mappings of the
// C.UTF-8 locale (towlower_l); ASCII only when no UTF-8 locale exists. Invalid UTF-8 bytes
// are dropped.
std::string unicode_lower(std::string_view text);

// Lower-case and trim; every character that is not a letter or digit of any script, an
// underscore or a hyphen becomes "-"; runs of "-" collapse; "-" is trimmed off both ends;
// an empty result is "project-no-name". Each stage is traced on the console.
std::string clean_project_name(std::string_view raw);

// True when `name` is taken: something named `data_dir/<name>` exists, or `registry_projects`
// (the loaded registry's `projects`) has an entry of that key.
bool project_name_taken(const std::string& name, const fs::path& data_dir, const Json& registry_projects);

// `name` when free, else the first free of "{name}-2", "{name}-3", ...
std::string make_unique_project_name(const std::string& name, const fs::path& data_dir,
                                     const Json& registry_projects);

}  // namespace orvex::projects
