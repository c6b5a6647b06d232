// Extracting an archive: names, sizes and the ratio are checked for the whole archive before
// anything is written; files come first, links last, so nothing is ever written through a
// link the archive made.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "backups/zip_archive.h"
#include "backups/zip_common.h"

namespace orvex::backups {

namespace {

// A link's target is a path, not content: anything longer is no link this system wrote.
constexpr zip_uint64_t kLongestLinkTarget = 4096;

struct Planned {
  zip_uint64_t index = 0;
  std::string name;
  std::uint64_t size = 0;
  std::optional<std::uint32_t> mode;
  std::optional<std::time_t> dos_mtime;  // from the entry's record, read once with the rest
  bool folder = false;
  bool link = false;
};

// A name that stays inside the destination: relative, without empty or ".." parts.
bool safe_entry_name(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos) return false;
  for (const auto& part : fs::path(name)) {
    if (part == "..") return false;
  }
  return true;
}

std::vector<Planned> plan_entries(zip_t* archive, std::uint64_t& total, std::uint64_t& compressed) {
  std::vector<Planned> plan;
  const zip_int64_t entries = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < entries; ++i) {
    Planned entry;
    entry.index = static_cast<zip_uint64_t>(i);
    const char* raw_name = zip_get_name(archive, entry.index, 0);
    entry.name = raw_name ? raw_name : "";
    if (!safe_entry_name(entry.name))
      throw std::runtime_error("entry name leaves the archive's folder: " + entry.name);
    zip_stat_t st;
    if (zip_stat_index(archive, entry.index, 0, &st) != 0) {
      throw std::runtime_error("cannot read entry " + entry.name + ": " + archive_error(archive));
    }
    entry.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    if (st.valid & ZIP_STAT_MTIME) entry.dos_mtime = st.mtime;
    entry.mode = entry_unix_mode(archive, entry.index);
    entry.folder = entry.name.back() == '/';
    entry.link = !entry.folder && entry.mode && S_ISLNK(*entry.mode);
    total += entry.size;
    compressed += (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : entry.size;
    plan.push_back(std::move(entry));
  }
  return plan;
}

std::uint64_t free_space_for(const fs::path& destination) {
  fs::path existing = fs::absolute(destination);
  while (!fs::exists(existing) && existing.has_relative_path()) existing = existing.parent_path();
  std::error_code error;
  const fs::space_info space = fs::space(existing, error);
  return error ? UINT64_MAX : space.available;
}

// `copies` is how many destinations get the whole archive: the limit holds for one, the free
// space must take them all.
void check_limits(std::uint64_t total, std::uint64_t compressed, const std::vector<fs::path>& destinations,
                  const ExtractLimits& limits) {
  const std::string unpacks = "The archive would unpack to " + std::to_string(total) + " bytes";
  if (total > limits.max_bytes) {
    throw std::runtime_error(unpacks + ", more than the limit of " + std::to_string(limits.max_bytes) +
                             " bytes");
  }
  const std::uint64_t copies = destinations.size();
  const std::uint64_t needed = copies > 0 && total > UINT64_MAX / copies ? UINT64_MAX : total * copies;
  for (const fs::path& destination : destinations) {
    const std::uint64_t available = free_space_for(destination);
    if (needed > available) {
      throw std::runtime_error(unpacks + (copies > 1 ? " (" + std::to_string(copies) + " copies)" : "") +
                               ", more than the " + std::to_string(available) +
                               " bytes free on the disk it would go to");
    }
  }
  if (total > limits.ratio_floor && total / std::max<std::uint64_t>(compressed, 1) > limits.max_ratio) {
    throw std::runtime_error(unpacks + " from " + std::to_string(compressed) + " compressed, more than " +
                             std::to_string(limits.max_ratio) +
                             " times as much: it is refused as damaged or hostile");
  }
}

struct EntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

// The entry's bytes, written to `sink` a piece at a time; never more than it declared.
template <class Sink>
void read_entry(zip_t* archive, const Planned& entry, Sink sink) {
  std::unique_ptr<zip_file_t, EntryCloser> file(zip_fopen_index(archive, entry.index, 0));
  if (!file) throw std::runtime_error("cannot open entry " + entry.name + ": " + archive_error(archive));
  char buffer[65536];
  zip_int64_t count = 0;
  std::uint64_t read = 0;
  while ((count = zip_fread(file.get(), buffer, sizeof buffer)) > 0) {
    read += static_cast<std::uint64_t>(count);
    if (read > entry.size) throw std::runtime_error("entry " + entry.name + " holds more than it declares");
    sink(buffer, static_cast<std::size_t>(count));
  }
  if (count < 0) {
    throw std::runtime_error("entry " + entry.name +
                             " is damaged: " + zip_error_strerror(zip_file_get_error(file.get())));
  }
}

// The extended timestamp, else the DOS time (local time, to two seconds) read with the plan.
std::optional<std::time_t> entry_mtime(zip_t* archive, const Planned& entry) {
  for (zip_flags_t where : {ZIP_FL_LOCAL, ZIP_FL_CENTRAL}) {
    zip_uint16_t length = 0;
    const zip_uint8_t* data =
        zip_file_extra_field_get_by_id(archive, entry.index, kExtendedTimestampId, 0, &length, where);
    if (auto mtime = read_extended_timestamp(data, length)) return *mtime;
  }
  return entry.dos_mtime;
}

void set_mtime(const fs::path& path, std::optional<std::time_t> mtime) {
  if (!mtime) return;
  const struct timespec times[2] = {{0, UTIME_OMIT}, {*mtime, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

void write_all(int fd, const char* data, std::size_t count, const fs::path& target) {
  while (count > 0) {
    const ssize_t written = ::write(fd, data, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw std::runtime_error("cannot write " + target.string() + ": " + std::strerror(errno));
    data += written;
    count -= static_cast<std::size_t>(written);
  }
}

// The entry's bytes, read once, into the same place under every destination. Files are
// opened without following a link in their last part (the links come last anyway).
void extract_file(zip_t* archive, const Planned& entry, const std::vector<fs::path>& targets) {
  std::vector<Descriptor> files(targets.size());
  for (std::size_t i = 0; i < targets.size(); ++i) {
    files[i].fd = ::open(targets[i].c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (files[i].fd < 0) throw std::runtime_error("cannot write " + targets[i].string() + ": " + std::strerror(errno));
  }
  read_entry(archive, entry, [&](const char* data, std::size_t count) {
    for (std::size_t i = 0; i < targets.size(); ++i) write_all(files[i].fd, data, count, targets[i]);
  });
  // The owner's rwx and the others' r and x only: an archive never hands out setuid,
  // setgid, sticky or group- and world-writable files. Without a mode, rw-r--r--.
  mode_t kept = static_cast<mode_t>(entry.mode.value_or(0) & 0755);
  if (kept == 0) kept = 0644;
  const std::optional<std::time_t> mtime = entry_mtime(archive, entry);
  const struct timespec times[2] = {{0, UTIME_OMIT}, {mtime.value_or(0), mtime ? 0 : UTIME_OMIT}};
  for (Descriptor& file : files) {
    ::fchmod(file.fd, kept);
    if (mtime) ::futimens(file.fd, times);
  }
}

// Whether a folder on the way from `destination` to the entry is a link.
bool link_on_the_way(const fs::path& destination, const std::string& name) {
  fs::path at = destination;
  for (const auto& part : fs::path(name).parent_path()) {
    at /= part;
    if (fs::is_symlink(fs::symlink_status(at))) return true;
  }
  return false;
}

// Makes the link, or answers why it was left out.
std::optional<std::string> extract_link(zip_t* archive, const Planned& entry, const fs::path& destination) {
  std::string target;
  if (entry.size > kLongestLinkTarget)
    return "The link " + entry.name + " was left out: its target is too long";
  read_entry(archive, entry, [&target](const char* data, std::size_t count) { target.append(data, count); });
  if (!link_stays_inside(entry.name, target)) return link_left_out(entry.name, target);
  if (link_on_the_way(destination, entry.name)) {
    return "The link " + entry.name + " was left out: a folder on its way is a link";
  }
  const fs::path path = destination / entry.name;
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  if (!error) fs::create_symlink(target, path, error);
  if (error) return "The link " + entry.name + " was left out: " + error.message();
  set_mtime(path, entry_mtime(archive, entry));
  return std::nullopt;
}

}  // namespace

Extracted extract_zip(const fs::path& zip_path, const fs::path& destination, const ExtractLimits& limits) {
  return extract_zip(zip_path, std::vector<fs::path>{destination}, limits);
}

Extracted extract_zip(const fs::path& zip_path, const std::vector<fs::path>& destinations,
                      const ExtractLimits& limits) {
  int code = 0;
  ArchivePtr archive(zip_open(zip_path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
  if (!archive)
    throw std::runtime_error("cannot open " + zip_path.filename().string() + ": " + open_error(code));
  std::uint64_t total = 0, compressed = 0;
  const std::vector<Planned> plan = plan_entries(archive.get(), total, compressed);
  check_limits(total, compressed, destinations, limits);
  for (const fs::path& destination : destinations) fs::create_directories(destination);
  // Folders already made under every destination ("" is the top), so each is made once.
  std::unordered_set<std::string> made{""};
  const auto make_folder = [&](const std::string& relative) {
    if (made.count(relative)) return;
    for (const fs::path& destination : destinations) fs::create_directories(destination / relative);
    made.insert(relative);
  };
  Extracted extracted;
  std::vector<fs::path> targets(destinations.size());
  for (const Planned& entry : plan) {
    if (entry.folder) {
      make_folder(entry.name.substr(0, entry.name.size() - 1));
    } else if (!entry.link) {
      const std::size_t slash = entry.name.rfind('/');
      make_folder(slash == std::string::npos ? "" : entry.name.substr(0, slash));
      for (std::size_t i = 0; i < destinations.size(); ++i) targets[i] = destinations[i] / entry.name;
      extract_file(archive.get(), entry, targets);
      ++extracted.entries;
    }
  }
  for (const Planned& entry : plan) {
    if (!entry.link) continue;
    std::optional<std::string> why;
    for (const fs::path& destination : destinations) {
      if ((why = extract_link(archive.get(), entry, destination))) break;
    }
    if (why) {
      extracted.left_out.push_back(std::move(*why));
    } else {
      ++extracted.entries;
    }
  }
  return extracted;
}

}  // namespace orvex::backups
