/*
 * Gathers tester data into a folder under the data root, zips it under a free time-stamped name,
 * removes the folder and uploads the ZIP. fill_bundle_folder empties the folder, then copies the
 * server log, the diagnostics, the system snapshots, each project's change_tracking folder and the
 * beta-welcome project without its secret files. Last, it writes a manifest holding the entry
 * count. copy_tree does all the copying: its keep test judges each relative path, and a refused
 * folder is skipped with everything below it.
 */
#include "tester/bundle.h"

#include <functional>
#include <iostream>

#include "core/json_io.h"
#include "core/times.h"
#include "projects/secret_paths.h"
#include "tester/bundle_archive.h"
#include "tester/final_snapshots.h"

namespace orvex::tester {

namespace {

using KeepFile = std::function<bool(const fs::path& relative)>;

// Copies the tree file by file; links are never followed (nothing from outside the data
// root) and files `keep` refuses stay behind.
void copy_tree(const fs::path& from, const fs::path& to, const KeepFile& keep) {
  fs::create_directories(to);
  for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path relative = it->path().lexically_relative(from);
    // A refused folder has its recursion cut, so nothing below it is copied. Links are skipped
    // whatever they point to.
    if (it->is_symlink() || !keep(relative)) {
      if (it->is_directory() && !it->is_symlink()) it.disable_recursion_pending();
      continue;
    }
    if (it->is_directory()) {
      fs::create_directories(to / relative);
    } else if (it->is_regular_file()) {
      // Entries that are neither folders nor regular files, such as sockets, are passed over
      // without a copy.
      fs::copy_file(it->path(), to / relative, fs::copy_options::overwrite_existing);
    }
  }
}

bool path_exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

// Whether a file below DATA/<project> may leave the machine: never keys, tokens, security
// folders, blotters or edit configurations.
KeepFile not_secret_in(const std::string& project) {
  return [project](const fs::path& relative) {
    // The second test appends a dummy child name, so a folder is refused when anything inside it
    // would count as secret, not only when its own path matches.
    return !projects::is_secret_data_path(fs::path(project) / relative) &&
           !projects::is_secret_data_path(fs::path(project) / relative / "x");
  };
}

void copy_project_snapshots(const context::AppContext& context, const fs::path& bundle_dir) {
  std::error_code error;
  if (!fs::is_directory(context.data, error)) return;
  for (const fs::directory_entry& entry : fs::directory_iterator(context.data, error)) {
    const fs::path tracking = entry.path() / "change_tracking";
    // Linked project folders and linked change_tracking folders are both skipped, so each copy
    // comes from a real folder below the data folder.
    if (entry.is_symlink(error) || !fs::is_directory(tracking, error) || fs::is_symlink(tracking, error)) continue;
    const std::string name = entry.path().filename().string();
    copy_tree(tracking, bundle_dir / "project_snapshots" / name, [](const fs::path&) { return true; });
  }
}

int count_entries(const fs::path& folder) {
  int count = 0;
  // Counts every entry, folders as well as files. The count is taken before the manifest exists,
  // so the manifest is not included.
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) ++count;
  return count;
}

void write_manifest(const fs::path& bundle_dir, int files_bundled) {
  Json manifest = Json::object();
  manifest["timestamp"] = core::now_iso();
  manifest["files_bundled"] = files_bundled;
  // The two times come from separate calls, so they may differ slightly.
  manifest["bundle_created"] = core::now_iso();
  core::write_json_file(bundle_dir / "manifest.json", manifest);
}

// "tester_data_<time>.zip"; a ZIP of the same second is never overwritten.
std::string free_zip_name(const fs::path& data_root) {
  auto when = std::chrono::system_clock::now();
  std::string name = "tester_data_" + core::stamp_from(when) + ".zip";
  // The time moves on a second at a time until no file of that name exists in the data root.
  while (path_exists(data_root / name)) {
    when += std::chrono::seconds(1);
    name = "tester_data_" + core::stamp_from(when) + ".zip";
  }
  return name;
}

}  // namespace

int fill_bundle_folder(const context::AppContext& context, const fs::path& bundle_dir) {
  // The folder starts empty each time, so the plain copy_file calls below cannot meet an existing
  // file.
  fs::remove_all(bundle_dir);
  fs::create_directories(bundle_dir);
  const fs::path& root = context.data_root;
  if (path_exists(root / "server_log.txt")) {
    fs::copy_file(root / "server_log.txt", bundle_dir / "server_log.txt");
    std::cout << "    Server log copied" << std::endl;
  }
  if (path_exists(root / "tester_diagnostics.json")) {
    fs::copy_file(root / "tester_diagnostics.json", bundle_dir / "tester_diagnostics.json");
    std::cout << "    Diagnostics copied" << std::endl;
  }
  if (path_exists(context.change_tracking / "system")) {
    copy_tree(context.change_tracking / "system", bundle_dir / "system_snapshots", [](const fs::path&) { return true; });
    std::cout << "    System snapshots copied" << std::endl;
  }
  copy_project_snapshots(context, bundle_dir);
  std::cout << "    Project snapshots copied" << std::endl;
  if (path_exists(context.data / "beta-welcome")) {
    copy_tree(context.data / "beta-welcome", bundle_dir / "beta_welcome_project", not_secret_in("beta-welcome"));
    std::cout << "    beta-welcome project copied" << std::endl;
  }
  const int files_bundled = count_entries(bundle_dir);
  write_manifest(bundle_dir, files_bundled);
  return files_bundled;
}

BundleResult bundle_and_upload(const context::AppContext& context) {
  std::cout << "\n BUNDLING TESTER DATA" << std::endl;
  // The final snapshots are taken before the folder is filled, so the copies below include them.
  take_final_snapshots(context);
  const fs::path bundle_dir = context.data_root / "tester_bundle";
  const int files_bundled = fill_bundle_folder(context, bundle_dir);
  const std::string zip_name = free_zip_name(context.data_root);
  const fs::path zip_path = context.data_root / zip_name;
  // The file count returned later is the one from the folder, not from the ZIP.
  zip_folder(bundle_dir, zip_path);
  std::cout << "    ZIP created: " << zip_name << std::endl;
  // The ZIP holds everything now; the folder goes before the upload, which lets other
  // requests run while it waits on the network.
  fs::remove_all(bundle_dir);
  const std::string& host = context.settings.tester_ftp_host;
  std::cout << "    Uploading to " << host << "..." << std::endl;
  // A failed upload only prints: the ZIP stays in the data root either way, and the same result is
  // returned.
  if (std::optional<std::string> failure = upload_bundle(context.settings, zip_path)) {
    std::cout << "     FTP upload failed: " << *failure << "\n    Local backup saved at: " << zip_path.string()
              << std::endl;
  } else {
    std::cout << "    Uploaded to " << host << ": " << zip_name << std::endl;
  }
  return BundleResult{zip_name, files_bundled};
}

}  // namespace orvex::tester
