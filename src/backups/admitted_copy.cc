#include "backups/admitted_copy.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "backups/zip_archive.h"
#include "projects/secret_paths.h"

namespace orvex::backups {

namespace {

void copy_file_with_time(const fs::path& from, const fs::path& to) {
  if (fs::is_symlink(fs::symlink_status(to))) fs::remove(to);
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::last_write_time(to, fs::last_write_time(from));
}

// The link's own time travels too, as the archive records it.
void copy_link(const fs::path& from, const fs::path& to, const std::string& target) {
  if (fs::exists(fs::symlink_status(to))) fs::remove(to);
  fs::create_symlink(target, to);
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0) return;
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

void ensure_directory(const fs::path& from, const fs::path& to) {
  if (!fs::is_directory(fs::symlink_status(to))) fs::create_directory(to, from);
}

}  // namespace

std::vector<std::string> copy_admitted_tree(const fs::path& from, const fs::path& to,
                                            const std::string& data_prefix, const NameFilter& keep) {
  std::vector<std::string> left_out;
  fs::create_directories(to);
  for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path relative = it->path().lexically_relative(from);
    const fs::file_status status = it->symlink_status();
    if (it.depth() == 0 && keep && !keep(relative.string())) {
      if (fs::is_directory(status)) it.disable_recursion_pending();
      continue;
    }
    const fs::path target = to / relative;  // never through links: they are not followed
    if (fs::is_directory(status)) {
      ensure_directory(it->path(), target);
      continue;
    }
    if (projects::is_secret_data_path(fs::path(data_prefix) / relative)) continue;
    if (fs::is_regular_file(status)) {
      copy_file_with_time(it->path(), target);
    } else if (fs::is_symlink(status)) {
      const std::string name = relative.generic_string(), link_target = fs::read_symlink(it->path()).string();
      if (link_stays_inside(name, link_target)) {
        copy_link(it->path(), target, link_target);
      } else {
        left_out.push_back(link_left_out(name, link_target));
      }
    }
    // Sockets, pipes and devices have no content to copy.
  }
  std::sort(left_out.begin(), left_out.end());  // a folder lists its entries in no set order
  return left_out;
}

}  // namespace orvex::backups
