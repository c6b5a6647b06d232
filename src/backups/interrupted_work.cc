#include "backups/interrupted_work.h"

#include <iostream>
#include <set>
#include <system_error>
#include <vector>

#include "backups/backup_history.h"
#include "backups/kept_entries.h"
#include "backups/tree_copy.h"
#include "backups/tree_swap.h"
#include "backups/zip_archive.h"
#include "core/text.h"
#include "core/times.h"

namespace orvex::backups {

namespace {

std::vector<fs::path> entries_of(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    found.push_back(it->path());
  }
  return found;
}

bool is_real_directory(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(fs::symlink_status(path, error));
}

// Projects whose trip has a replacement's leftover beside it: ".<p>_trip.<purpose>-<stamp>".
std::set<std::string> projects_with_trip_leftovers(const fs::path& data_dir) {
  std::set<std::string> projects;
  for (const fs::path& path : entries_of(data_dir)) {
    const std::string name = path.filename().string();
    const std::size_t end = name.rfind("_trip.");
    if (name[0] == '.' && end != std::string::npos && end > 1) projects.insert(name.substr(1, end - 1));
  }
  return projects;
}

// libzip writes an archive as "<zip>.XXXXXX" and renames it when it is complete.
bool is_unfinished_zip(const std::string& dev_project, const std::string& name) {
  return name.size() > 7 && name[name.size() - 7] == '.' &&
         is_trip_backup_zip(dev_project, name.substr(0, name.size() - 7));
}

std::string iso_of(fs::file_time_type when) {
  return core::iso_from(std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      fs::file_time_type::clock::to_sys(when)));
}

// The archive is complete (it is renamed into place only at the end), so the backup is
// finished as it would have finished: the history entry and the copy in the trip.
void finish_backup(const fs::path& data_dir, const std::string& dev_project, const fs::path& version_dir,
                   const fs::path& zip_path) {
  add_backup_history_entry(data_dir / dev_project, Json{{"version", version_dir.filename().string()},
                                                         {"zip_file", zip_path.filename().string()},
                                                         {"date", iso_of(fs::last_write_time(zip_path))},
                                                         {"files_count", count_regular_files(version_dir)},
                                                         {"size", fs::file_size(zip_path)},
                                                         {"created_at", core::now_iso()}});
  const fs::path trip = data_dir / (dev_project + "_trip");
  if (!is_real_directory(trip)) return;
  const fs::path staged = trip / ("." + zip_path.filename().string() + ".copying");
  fs::copy_file(zip_path, staged, fs::copy_options::overwrite_existing);
  fs::rename(staged, trip / zip_path.filename());
}

// ".<version folder>.filling": a version folder being filled from its ZIP, cut off.
bool is_unfinished_filling(const std::string& name) {
  return name.size() > 9 && name[0] == '.' && core::ends_with(name, ".filling");
}

// A restore archives the tree it replaces first and moves that tree into the automatic
// backup's version folder last; cut off in between, the folder stands empty beside a
// complete ZIP, which gives it its files. Answers whether it did.
bool fill_empty_version_folder(const fs::path& version_dir, const fs::path& zip_path) {
  std::error_code error;
  if (!fs::is_empty(version_dir, error) || error || !fs::is_regular_file(fs::symlink_status(zip_path))) return false;
  const fs::path staged = version_dir.parent_path() / ("." + version_dir.filename().string() + ".filling");
  try {
    if (extract_zip(zip_path, staged).entries == 0) {
      fs::remove_all(staged);
      return false;
    }
    fs::rename(staged, version_dir);  // over the empty folder
    return true;
  } catch (const std::exception& failure) {
    fs::remove_all(staged, error);
    std::cout << "Warning: Could not fill " << version_dir.string() << " from its ZIP: " << failure.what() << std::endl;
    return false;
  }
}

int clean_backup_folder(const fs::path& data_dir, const std::string& dev_project) {
  const fs::path backup_dir = data_dir / dev_project / "backup";
  if (!is_real_directory(backup_dir)) return 0;
  Json history;
  try {
    history = read_backup_history(data_dir / dev_project);
  } catch (const std::exception&) {
    return 0;  // without the history, a finished backup cannot be told from a cut-off one
  }
  int handled = 0;
  for (const fs::path& path : entries_of(backup_dir)) {
    const std::string name = path.filename().string();
    const fs::path zip_path = backup_dir / (dev_project + "-" + name + ".zip");
    if (is_unfinished_zip(dev_project, name) || is_unfinished_filling(name)) {
      fs::remove_all(path);
    } else if (!is_real_directory(path) || !is_trip_backup_zip(dev_project, zip_path.filename().string())) {
      continue;
    } else if (history_records_version(history, name)) {
      if (!fill_empty_version_folder(path, zip_path)) continue;
      std::cout << " Filled backup " << name << " of " << dev_project << " from its ZIP, cut off in a restore" << std::endl;
    } else if (fs::is_regular_file(fs::symlink_status(zip_path))) {
      finish_backup(data_dir, dev_project, path, zip_path);
      std::cout << " Recorded backup " << name << " of " << dev_project << ", cut off before its history entry" << std::endl;
    } else {
      fs::remove_all(path);
      std::cout << " Removed backup " << name << " of " << dev_project << ", cut off before its archive" << std::endl;
    }
    ++handled;
  }
  return handled;
}

// A ZIP's copy into the trip cut off before its rename: ".<zip>.copying".
int remove_unfinished_trip_copies(const fs::path& data_dir, const std::string& dev_project) {
  const fs::path trip = data_dir / (dev_project + "_trip");
  if (!is_real_directory(trip)) return 0;
  int removed = 0;
  for (const fs::path& path : entries_of(trip)) {
    const std::string name = path.filename().string();
    if (name.size() > 9 && name[0] == '.' && core::ends_with(name, ".copying") &&
        is_trip_backup_zip(dev_project, name.substr(1, name.size() - 9))) {
      fs::remove(path);
      ++removed;
    }
  }
  return removed;
}

int clean_project(const fs::path& data_dir, const std::string& dev_project) {
  const fs::path source = data_dir / dev_project / "source";
  int handled = recover_replacement(source, restored_source_rule(data_dir, dev_project));
  handled += remove_unfinished_trip_copies(data_dir, dev_project);
  for (const char* folder : {"src", "dist"}) {
    handled += recover_replacement(source / folder, synced_source_rule(data_dir, dev_project, folder));
  }
  try {
    handled += clean_backup_folder(data_dir, dev_project);
  } catch (const std::exception& error) {
    std::cout << "Warning: Could not clean the backups of " << dev_project << ": " << error.what() << std::endl;
  }
  return handled;
}

}  // namespace

int clean_interrupted_backups(const fs::path& data_dir) {
  finish_background_removals();  // old trees still being removed are no leftovers
  int handled = 0;
  for (const std::string& dev_project : projects_with_trip_leftovers(data_dir)) {
    handled += recover_replacement(data_dir / (dev_project + "_trip"), restored_trip_rule(data_dir, dev_project));
  }
  for (const fs::path& path : entries_of(data_dir)) {
    const std::string name = path.filename().string();
    if (name[0] != '.' && is_real_directory(path)) handled += clean_project(data_dir, name);
  }
  if (handled > 0) std::cout << " Cleaned up " << handled << " leftovers of interrupted backups and restores" << std::endl;
  return handled;
}

}  // namespace orvex::backups
