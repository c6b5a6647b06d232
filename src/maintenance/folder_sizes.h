#pragma once
// How much room each folder of a project takes.
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/json_io.h"

namespace orvex::maintenance {

using Json = core::Json;
namespace fs = std::filesystem;

// "0.00 B", "1.50 KB", ... up to TB, then PB.
std::string _format_bytes(double bytes);

// {success, total_size_bytes, total_size_human, total_folders, top_folders} for every
// folder at any depth below `project_dir`, largest first; `top` entries are kept (a
// negative `top` leaves that many off the end). Throws when the project folder is missing.
Json analyze_folder_sizes(const fs::path& project_dir, long long top);

}  // namespace orvex::maintenance
