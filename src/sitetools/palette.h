#pragma once
// The workbench's colour palette: one stylesheet the palette editor rewrites, with the
// previous version kept as a backup that a restore puts back. Paths are taken relative to
// `base`, the working directory the workbench was started in (an empty path means the
// working directory itself; the program never changes it).
#include <filesystem>
#include <string>

#include "core/json_io.h"

namespace orvex::sitetools {

namespace fs = std::filesystem;
using Json = core::Json;

inline constexpr const char* kPaletteFileName = "orvex-complete-palette.css";

fs::path palette_file(const fs::path& base);         // static/css/orvex-complete-palette.css
fs::path palette_backup_file(const fs::path& base);  // ... .css.backup beside it

// Writes `css` as the palette after copying the old one over the backup. Refusals:
// 400 "Missing CSS content or filename", 403 "Only palette file updates
// allowed" (any other file name; the name never chooses a path). Answers the time written.
std::string update_palette(const fs::path& base, const std::string& css, const std::string& filename);

// Copies the backup over the palette; Refusal 404 "No backup file found".
void restore_palette(const fs::path& base);

// current_exists, backup_exists, current_modified, backup_modified (null when missing).
Json palette_info(const fs::path& base);

}  // namespace orvex::sitetools
