#pragma once
// Packing the bundle folder into a ZIP file and sending it to the collection server.
#include <filesystem>
#include <optional>
#include <string>

#include "context/app_context.h"

namespace orvex::tester {

namespace fs = std::filesystem;

// Writes `zip_path` (deflate) holding every file below `folder` under its relative path.
// Throws when it cannot.
void zip_folder(const fs::path& folder, const fs::path& zip_path);

// Stores the file under its own name on the collection server named by the tester
// settings (host with an optional ":port", account, password). Gives the reason of a
// failure, nullopt on success.
std::optional<std::string> upload_bundle(const context::Settings& settings, const fs::path& zip_path);

}  // namespace orvex::tester
