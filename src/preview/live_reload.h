#pragma once
// Live reload of previews, a per-project switch (off unless switched on). The switch is
// stored in DATA/<dev_project>/live_reload.json as {"enabled": true|false}; HTML answers
// of a switched-on project carry one script tag that listens for "reload" events.
#include <filesystem>
#include <string>

namespace orvex::preview {

namespace fs = std::filesystem;

inline constexpr const char* kLiveReloadFile = "live_reload.json";
inline constexpr const char* kLiveReloadScript = "/static/components/live-reload.js";

bool live_reload_enabled(const fs::path& data, const std::string& dev_project);
void set_live_reload(const fs::path& data, const std::string& dev_project, bool enabled);

// `page` with the client script added before its last "</body>" (or at its end).
std::string with_live_reload(std::string page, const std::string& dev_project);

}  // namespace orvex::preview
