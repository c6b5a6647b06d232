#include "backups/zip_archive.h"

#include <malloc.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "backups/deflate_ahead.h"

namespace orvex::backups {

namespace {

// Deflate level of `zip -6`: a good ratio at a fraction of the time of level 9.
constexpr zip_uint32_t kDeflateLevel = 6;

// libzip sets up a fresh deflate state (a few hundred KB, zeroed) for every file. With
// glibc's defaults that memory goes back to the system after each file and comes back
// as new pages for the next, which costs more than the compression itself; keeping a
// modest amount of freed heap avoids that.
void keep_freed_heap() {
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
  });
}

std::string archive_error(zip_t* archive) { return zip_strerror(archive); }

std::string open_error(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;

std::vector<fs::path> regular_files(const fs::path& folder) {
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    if (fs::is_regular_file(it->symlink_status())) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Files up to this size are compressed ahead on the workers, with at most kAheadBudget
// bytes of them in memory at once; larger ones are compressed by libzip as it writes.
constexpr std::uint64_t kLargestAhead = 4 << 20;
constexpr std::uint64_t kAheadBudget = 32 << 20;

int worker_count() { return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u)); }

// A libzip source that hands over a file deflated ahead: libzip asks for it in file order
// while it writes, and copies the compressed bytes as they are, with the CRC and sizes
// given here.
struct AheadSource {
  DeflateAhead* ahead;
  std::size_t index;
  std::size_t position = 0;
  zip_error_t error{};
};

zip_int64_t fail(AheadSource& source, int code, int system_code) {
  zip_error_set(&source.error, code, system_code);
  return -1;
}

zip_int64_t ahead_source(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  AheadSource& source = *static_cast<AheadSource*>(user);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      source.position = 0;
      return source.ahead->wait(source.index).error.empty() ? 0 : fail(source, ZIP_ER_READ, EIO);
    case ZIP_SOURCE_READ: {
      const DeflatedFile& file = source.ahead->wait(source.index);
      const std::size_t count = std::min<std::size_t>(length, file.data.size() - source.position);
      std::memcpy(data, file.data.data() + source.position, count);
      source.position += count;
      return static_cast<zip_int64_t>(count);
    }
    case ZIP_SOURCE_CLOSE:
      source.ahead->release(source.index);
      return 0;
    case ZIP_SOURCE_STAT: {
      const DeflatedFile& file = source.ahead->wait(source.index);
      if (!file.error.empty()) return fail(source, ZIP_ER_READ, EIO);
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_MTIME;
      st->size = file.size;
      st->comp_size = file.compressed_size;
      st->comp_method = ZIP_CM_DEFLATE;
      st->crc = file.crc;
      st->mtime = file.mtime;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&source.error, data, length);
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      return fail(source, ZIP_ER_OPNOTSUPP, 0);
  }
}

void add_file(zip_t* archive, const fs::path& folder, const fs::path& file, AheadSource& ahead) {
  zip_source_t* source = ahead.ahead->is_ahead(ahead.index) ? zip_source_function(archive, ahead_source, &ahead)
                                                             : zip_source_file(archive, file.c_str(), 0, -1);
  if (!source) throw std::runtime_error("cannot read " + file.string() + ": " + archive_error(archive));
  const std::string name = file.lexically_relative(folder).generic_string();
  const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    throw std::runtime_error("cannot add " + name + ": " + archive_error(archive));
  }
  zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, kDeflateLevel);
  struct stat st;
  if (stat(file.c_str(), &st) == 0) {
    const zip_uint32_t attributes = static_cast<zip_uint32_t>(st.st_mode & 0177777) << 16;
    zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, attributes);
  }
}

// A name that stays inside the destination: relative, without empty or ".." parts.
bool safe_entry_name(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos) return false;
  for (const auto& part : fs::path(name)) {
    if (part == "..") return false;
  }
  return true;
}

void extract_entry(zip_t* archive, zip_uint64_t index, const std::string& name, const fs::path& target) {
  zip_file_t* entry = zip_fopen_index(archive, index, 0);
  if (!entry) throw std::runtime_error("cannot open entry " + name + ": " + archive_error(archive));
  fs::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  char buffer[65536];
  zip_int64_t count = 0;
  while ((count = zip_fread(entry, buffer, sizeof buffer)) > 0) out.write(buffer, count);
  const std::string read_error = count < 0 ? zip_error_strerror(zip_file_get_error(entry)) : "";
  zip_fclose(entry);
  if (count < 0) throw std::runtime_error("entry " + name + " is damaged: " + read_error);
  if (!out.flush()) throw std::runtime_error("cannot write " + target.string());
}

void restore_attributes(zip_t* archive, zip_uint64_t index, const fs::path& target) {
  zip_stat_t st;
  if (zip_stat_index(archive, index, 0, &st) == 0 && (st.valid & ZIP_STAT_MTIME)) {
    std::error_code error;
    const auto when = std::chrono::system_clock::from_time_t(st.mtime);
    fs::last_write_time(target, fs::file_time_type::clock::from_sys(when), error);
  }
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX) {
    const auto mode = static_cast<fs::perms>((attributes >> 16) & 07777);
    std::error_code error;
    if (mode != fs::perms::none) fs::permissions(target, mode, error);
  }
}

}  // namespace

std::size_t write_folder_zip(const fs::path& folder, const fs::path& zip_path) {
  keep_freed_heap();
  const std::vector<fs::path> files = regular_files(folder);
  // Declared before the archive: discarding it still calls into the sources.
  DeflateAhead ahead(files, kDeflateLevel, worker_count(), kLargestAhead, kAheadBudget);
  std::vector<AheadSource> sources;
  sources.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) sources.push_back(AheadSource{&ahead, i});
  int code = 0;
  ArchivePtr archive(zip_open(zip_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
  if (!archive) throw std::runtime_error("cannot create " + zip_path.string() + ": " + open_error(code));
  for (std::size_t i = 0; i < files.size(); ++i) add_file(archive.get(), folder, files[i], sources[i]);
  if (zip_close(archive.get()) != 0) {
    throw std::runtime_error("cannot write " + zip_path.string() + ": " + archive_error(archive.get()));
  }
  archive.release();  // closed
  // The heap kept for the next file's deflate state goes back once the archive is done.
  malloc_trim(0);
  if (files.empty()) {
    // libzip writes nothing for an empty archive; an empty ZIP is still a valid backup.
    std::ofstream(zip_path, std::ios::binary)
        .write("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22);
  }
  return files.size();
}

std::size_t extract_zip(const fs::path& zip_path, const fs::path& destination) {
  int code = 0;
  ArchivePtr archive(zip_open(zip_path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
  if (!archive) throw std::runtime_error("cannot open " + zip_path.filename().string() + ": " + open_error(code));
  fs::create_directories(destination);
  const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
  std::size_t files = 0;
  for (zip_int64_t i = 0; i < entries; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* raw_name = zip_get_name(archive.get(), index, 0);
    const std::string name = raw_name ? raw_name : "";
    if (!safe_entry_name(name)) throw std::runtime_error("entry name leaves the archive's folder: " + name);
    if (name.back() == '/') {
      fs::create_directories(destination / name);
      continue;
    }
    extract_entry(archive.get(), index, name, destination / name);
    restore_attributes(archive.get(), index, destination / name);
    ++files;
  }
  return files;
}

}  // namespace orvex::backups
