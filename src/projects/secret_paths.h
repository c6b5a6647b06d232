#pragma once
// Files under DATA that hold secrets and are never served (by /files or by a preview).
#include <filesystem>

namespace orvex::projects {

// True for a path (relative to DATA) that must answer 404 as if it did not exist:
// anything under a `keys` folder except <project>/keys/status/, anything under `tokens` or
// `security`, every orvex_blotter.json and a project's <p>/<p>.json edit configuration.
bool is_secret_data_path(const std::filesystem::path& relative);

}  // namespace orvex::projects
