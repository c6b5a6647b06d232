#include "backups/zip_archive.h"

#include <malloc.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "backups/deflate_ahead.h"
#include "backups/zip_common.h"
#include "core/json_io.h"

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

// The files to archive by their names inside the folder ('/' separators), and the links
// by their paths, in name order, kept as plain text: a tree of many thousand files is
// listed in a small record per entry.
struct Walked {
  std::vector<std::string> files;
  std::vector<std::string> links;
};

Walked walk_folder(const fs::path& folder, const ZipAdmit& admit) {
  Walked walked;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const fs::file_status status = it->symlink_status();
    const bool is_folder = fs::is_directory(status);
    const bool file = fs::is_regular_file(status);
    std::string name;
    if (admit || file) name = it->path().lexically_relative(folder).generic_string();
    if (admit && !admit(name, is_folder)) {
      if (is_folder) it.disable_recursion_pending();
      continue;
    }
    if (file) walked.files.push_back(std::move(name));
    if (fs::is_symlink(status)) walked.links.push_back(it->path().string());
  }
  // Sorted as paths are, component by component: a separator ranks before any character.
  const auto by_path = [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      const auto rank = [](char c) { return c == '/' ? 0 : static_cast<unsigned char>(c) + 1; };
      return rank(x) < rank(y);
    });
  };
  std::sort(walked.files.begin(), walked.files.end(), by_path);
  std::sort(walked.links.begin(), walked.links.end(), by_path);
  walked.files.shrink_to_fit();
  return walked;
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
  zip_t* archive = nullptr;
  zip_uint64_t entry = 0;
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
      st->comp_method = file.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
      // Only now is it known whether deflate shrank the file; libzip reads the entry's
      // method after this answer, so a stored file is written as stored instead of being
      // deflated (and grown) by libzip.
      if (file.stored) zip_set_file_compression(source.archive, source.entry, ZIP_CM_STORE, 0);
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

// Mode, extended timestamp and (through the source's answer) DOS time of entry `index`.
void describe_entry(zip_t* archive, zip_uint64_t index, const struct stat& st) {
  const zip_uint32_t attributes = static_cast<zip_uint32_t>(st.st_mode & 0177777) << 16;
  zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, attributes);
  const std::string field = extended_timestamp_field(st.st_mtime);
  zip_file_extra_field_set(archive, index, kExtendedTimestampId, ZIP_EXTRA_FIELD_NEW,
                           reinterpret_cast<const zip_uint8_t*>(field.data()),
                           static_cast<zip_uint16_t>(field.size()), ZIP_FL_LOCAL | ZIP_FL_CENTRAL);
}

zip_uint64_t add_entry(zip_t* archive, const std::string& name, zip_source_t* source) {
  const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    throw std::runtime_error("cannot add " + name + ": " + archive_error(archive));
  }
  return static_cast<zip_uint64_t>(index);
}

void add_file(zip_t* archive, AheadSource& ahead) {
  const DeflateAhead& files = *ahead.ahead;
  const fs::path file = files.path(ahead.index);
  const bool is_ahead = files.is_ahead(ahead.index);
  // Files too large to compress ahead are measured first: libzip cannot fall back to
  // storing once it has begun to deflate.
  const bool deflate = is_ahead || deflate_shrinks(file, kDeflateLevel);
  zip_source_t* source = is_ahead ? zip_source_function(archive, ahead_source, &ahead)
                                  : zip_source_file(archive, file.c_str(), 0, -1);
  if (!source) throw std::runtime_error("cannot read " + file.string() + ": " + archive_error(archive));
  const zip_uint64_t index = add_entry(archive, files.file(ahead.index), source);
  ahead.archive = archive;
  ahead.entry = index;
  zip_set_file_compression(archive, index, deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                           deflate ? kDeflateLevel : 0);
  struct stat st {};
  if (files.listed(ahead.index)) {  // as the workers found it, not stat'ed twice
    st.st_mode = static_cast<mode_t>(files.mode(ahead.index));
    st.st_mtime = files.mtime(ahead.index);
    describe_entry(archive, index, st);
  } else if (::stat(file.c_str(), &st) == 0) {
    describe_entry(archive, index, st);
  }
}

// A link as Info-ZIP stores one: S_IFLNK in the mode, the target as the (stored) data.
void add_link(zip_t* archive, const std::string& name, const std::string& target, const struct stat& st) {
  void* copy = std::malloc(std::max<std::size_t>(target.size(), 1));
  if (!copy) throw std::bad_alloc();
  std::memcpy(copy, target.data(), target.size());
  zip_source_t* source = zip_source_buffer(archive, copy, target.size(), 1);
  if (!source) {
    std::free(copy);
    throw std::runtime_error("cannot add " + name + ": " + archive_error(archive));
  }
  const zip_uint64_t index = add_entry(archive, name, source);
  zip_set_file_compression(archive, index, ZIP_CM_STORE, 0);
  zip_file_set_mtime(archive, index, st.st_mtime, 0);
  describe_entry(archive, index, st);
}

// Links whose target stays inside go in; the others are named in `left_out`.
std::size_t add_links(zip_t* archive, const fs::path& folder, const std::vector<std::string>& links,
                      std::vector<std::string>& left_out) {
  std::size_t added = 0;
  for (const std::string& link_path : links) {
    const fs::path link(link_path);
    const std::string name = link.lexically_relative(folder).generic_string();
    const std::string target = fs::read_symlink(link).string();
    struct stat st;
    if (!link_stays_inside(name, target) || ::lstat(link.c_str(), &st) != 0) {
      left_out.push_back(link_left_out(name, target));
      continue;
    }
    add_link(archive, name, target, st);
    ++added;
  }
  return added;
}

}  // namespace

ZipWritten write_folder_zip(const fs::path& folder, const fs::path& zip_path, const ZipAdmit& admit) {
  keep_freed_heap();
  Walked walked = walk_folder(folder, admit);
  // Declared before the archive: discarding it still calls into the sources. It keeps the
  // list of files; nothing else holds it.
  DeflateAhead ahead(std::move(walked.files), kDeflateLevel, worker_count(), kLargestAhead, kAheadBudget, 64, folder);
  const std::size_t files = ahead.size();
  std::vector<AheadSource> sources;
  sources.reserve(files);
  for (std::size_t i = 0; i < files; ++i) sources.push_back(AheadSource{&ahead, i});
  int code = 0;
  ArchivePtr archive(zip_open(zip_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
  if (!archive) throw std::runtime_error("cannot create " + zip_path.string() + ": " + open_error(code));
  for (std::size_t i = 0; i < files; ++i) add_file(archive.get(), sources[i]);
  ZipWritten written;
  written.files = files;
  written.entries = files + add_links(archive.get(), folder, walked.links, written.left_out);
  if (zip_close(archive.get()) != 0) {
    throw std::runtime_error("cannot write " + zip_path.string() + ": " + archive_error(archive.get()));
  }
  archive.release();  // closed
  // The heap kept for the next file's deflate state goes back once the archive is done.
  malloc_trim(0);
  if (written.entries == 0) {
    // libzip writes nothing for an empty archive; an empty ZIP is still a valid backup
    // (written beside and renamed, as every archive is).
    core::write_text_file(zip_path, std::string("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22));
  }
  return written;
}

}  // namespace orvex::backups
