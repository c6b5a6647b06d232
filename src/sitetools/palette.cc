/*
 * Keeps one palette stylesheet under static/css of a base folder, with a single backup beside it.
 * update_palette checks the requested name against the fixed palette name, copies the current file
 * over the backup with its write time and permissions, then writes the new text. restore_palette
 * copies the backup back the same way, and palette_info reports whether each file exists and when
 * it was last written. Every path is rebuilt from base on each call, so the calls share no state.
 */
#include "sitetools/palette.h"

#include <iostream>

#include "core/times.h"
#include "http/refusal.h"

namespace orvex::sitetools {

namespace {

// Copies the write time and permissions as well as the content, so the backup keeps the time that
// palette_info later reports for it. overwrite_existing lets each update replace the previous
// backup.
void copy_with_times(const fs::path& from, const fs::path& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::last_write_time(to, fs::last_write_time(from));
  fs::permissions(to, fs::status(from).permissions());
}

// Gives JSON null for a missing file, so palette_info's "_modified" fields become null. The file
// clock value is converted to the system clock before it is formatted as ISO text.
Json modified_time(const fs::path& path) {
  std::error_code error;
  if (!fs::exists(path, error)) return nullptr;
  const auto written = fs::last_write_time(path);
  return core::iso_from(std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      std::chrono::file_clock::to_sys(written)));
}

}  // namespace

fs::path palette_file(const fs::path& base) { return base / "static" / "css" / kPaletteFileName; }

fs::path palette_backup_file(const fs::path& base) {
  return base / "static" / "css" / (std::string(kPaletteFileName) + ".backup");
}

std::string update_palette(const fs::path& base, const std::string& css, const std::string& filename) {
  if (css.empty() || filename.empty()) throw http::Refusal(400, "Missing CSS content or filename");
  // The name is only compared and never used to build a path, so "../orvex-complete-palette.css"
  // is refused with 403 as well.
  if (filename != kPaletteFileName) throw http::Refusal(403, "Only palette file updates allowed");
  const fs::path file = palette_file(base), backup = palette_backup_file(base);
  // Makes only the css folder. If static is missing, this throws
  // std::filesystem::filesystem_error, which the request then fails with.
  fs::create_directory(file.parent_path());  // its parent `static` must be there already
  std::error_code error;
  if (fs::exists(file, error)) {
    // A failed backup is only logged and the write still goes ahead, so the old palette can be
    // lost in that case.
    try {
      copy_with_times(file, backup);
      std::cout << "Backup created: " << backup.string() << std::endl;
    } catch (const std::exception& e) {
      std::cout << "Backup creation failed: " << e.what() << std::endl;
    }
  }
  core::write_text_file(file, css);
  const std::string timestamp = core::now_iso();
  std::cout << "Palette updated: " << filename << " at " << timestamp << std::endl;
  return timestamp;
}

void restore_palette(const fs::path& base) {
  std::error_code error;
  if (!fs::exists(palette_backup_file(base), error)) throw http::Refusal(404, "No backup file found");
  copy_with_times(palette_backup_file(base), palette_file(base));
}

Json palette_info(const fs::path& base) {
  std::error_code error;
  Json info = Json::object();
  info["current_exists"] = fs::exists(palette_file(base), error);
  info["backup_exists"] = fs::exists(palette_backup_file(base), error);
  info["current_modified"] = modified_time(palette_file(base));
  info["backup_modified"] = modified_time(palette_backup_file(base));
  return info;
}

}  // namespace orvex::sitetools
