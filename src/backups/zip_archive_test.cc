/*
 * Exercises write_folder_zip and extract_zip end to end inside temporary folders. Archives made by
 * the writer are read back with libzip to check each entry's method, sizes and mode, and checked
 * with Info-ZIP's `unzip -t`. Archives built straight with libzip feed extraction the cases the
 * writer never makes: odd Unix modes, link entries that lead out, names that climb, and a declared
 * size far beyond the data. Sentences in `left_out` and in thrown errors are matched by their
 * opening words.
 */
#include "backups/zip_archive.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <sys/stat.h>

#include "backups/backup_test_support.h"

namespace orvex::backups {
namespace {

// One entry for write_raw_zip; `mode` defaults to a regular file with 0644, and a link entry
// passes S_IFLNK with its target as `data`.
struct RawEntry {
  std::string name;
  std::string data;
  std::uint32_t mode = S_IFREG | 0644;
};

constexpr std::time_t kRawTime = 1600000001;  // an odd second: DOS time cannot hold it

// An archive made directly with libzip: no extended timestamp, the given Unix modes.
void write_raw_zip(const fs::path& path, const std::vector<RawEntry>& entries) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(archive, nullptr);
  for (const RawEntry& entry : entries) {
    // With no free flag libzip only points at `entry.data`; the strings stay alive in `entries`
    // until zip_close below, which is when libzip reads them.
    zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, 0);
    ASSERT_GE(index, 0) << entry.name;
    // The whole st_mode, file type included, goes in the upper 16 bits of the external attributes,
    // as describe_entry writes it.
    zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, entry.mode << 16);
    zip_file_set_mtime(archive, index, kRawTime, 0);
  }
  ASSERT_EQ(zip_close(archive), 0);
}

void write_raw_zip(const fs::path& path, const std::string& entry_name, const std::string& content) {
  write_raw_zip(path, {RawEntry{entry_name, content}});
}

struct EntryInfo {
  zip_uint16_t method = 0;
  zip_uint64_t size = 0, comp_size = 0;
  std::uint32_t mode = 0;
};

// Maps each entry name to its method, sizes and mode; the archive is opened read-only and
// discarded so nothing is rewritten.
std::map<std::string, EntryInfo> entry_infos(const fs::path& zip_path) {
  std::map<std::string, EntryInfo> infos;
  int code = 0;
  zip_t* archive = zip_open(zip_path.c_str(), ZIP_RDONLY, &code);
  EXPECT_NE(archive, nullptr);
  if (!archive) return infos;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(archive, static_cast<zip_uint64_t>(i), 0, &opsys, &attributes);
    // Shifting the attributes back down gives st_mode with its type bits, so S_ISLNK can tell link
    // entries from files.
    infos[st.name] = EntryInfo{st.comp_method, st.size, st.comp_size, attributes >> 16};
  }
  zip_discard(archive);
  return infos;
}

// `unzip -tq` tests every entry, CRCs included, and exits nonzero on any fault; the path is
// wrapped in single quotes for the shell.
bool unzip_finds_it_sound(const fs::path& zip_path) {
  const std::string check = "unzip -tq '" + zip_path.string() + "' >/dev/null";
  return std::system(check.c_str()) == 0;
}

// Whether `sentence` is the one naming link `name` as left out.
bool names_link(const std::string& sentence, const std::string& name) {
  // rfind from position 0 matches only at the start, so this is a prefix test.
  return sentence.rfind("The link " + name + " was left out: ", 0) == 0;
}

// Goes through system_clock from a whole time_t, so the file time it gives is exactly that second.
fs::file_time_type at_second(std::time_t seconds) {
  return fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(seconds));
}

// Bytes, modes, links whose target stays inside, and modification times to the second
// (the extended timestamp: DOS time alone is two-second, local time).
TEST(ZipArchive, RoundTripKeepsBytesModesExactTimesAndLinks) {
  testing::TempDir temp;
  const fs::path folder = temp.path() / "in";
  put(folder / "run.sh", "#!/bin/sh\n");
  fs::permissions(folder / "run.sh", fs::perms(0750));
  put(folder / "deep" / "er" / "data.bin", std::string("\0\1\2", 3));
  fs::last_write_time(folder / "deep" / "er" / "data.bin", at_second(1700000001));
  fs::last_write_time(folder / "run.sh", at_second(1500000003));
  fs::create_directories(folder / "empty");
  fs::create_symlink("er/data.bin", folder / "deep" / "latest");
  fs::create_symlink("deep", folder / "shortcut");
  fs::create_symlink("../run.sh", folder / "deep" / "run");

  // Two regular files and three links, all with targets inside; the empty folder adds no entry of
  // its own.
  const ZipWritten written = write_folder_zip(folder, temp.path() / "a.zip");
  EXPECT_EQ(written.entries, 5u);
  EXPECT_TRUE(written.left_out.empty());
  const auto infos = entry_infos(temp.path() / "a.zip");
  ASSERT_TRUE(infos.count("deep/latest"));
  EXPECT_TRUE(S_ISLNK(infos.at("deep/latest").mode));
  EXPECT_EQ(infos.at("deep/latest").method, ZIP_CM_STORE);
  EXPECT_EQ(read_zip(temp.path() / "a.zip").at("deep/latest"), "er/data.bin")
      << "a link's data is its target";

  const fs::path out = temp.path() / "out";
  const Extracted extracted = extract_zip(temp.path() / "a.zip", out);
  EXPECT_EQ(extracted.entries, 5u);
  EXPECT_TRUE(extracted.left_out.empty());
  EXPECT_EQ(read_tree(out), read_tree(folder));
  EXPECT_EQ(fs::status(out / "run.sh").permissions() & fs::perms::mask, fs::perms(0750));
  EXPECT_EQ(fs::last_write_time(out / "deep" / "er" / "data.bin"), at_second(1700000001));
  EXPECT_EQ(fs::last_write_time(out / "run.sh"), at_second(1500000003));
  for (const char* link : {"deep/latest", "shortcut", "deep/run"}) {
    EXPECT_TRUE(fs::is_symlink(out / link)) << link;
    EXPECT_EQ(fs::read_symlink(out / link), fs::read_symlink(folder / link)) << link;
  }
  // Read through two links in a row (shortcut -> deep, then latest -> er/data.bin), which only
  // works if both came back as working links.
  EXPECT_EQ(slurp(out / "shortcut" / "latest"), std::string("\0\1\2", 3));
}

// "d/a" -> ".." lands exactly on the top and counts as inside; "x/../b" fails even though it would
// land inside, since ".." is allowed only at the start of the target.
TEST(ZipArchive, LinkStaysInsideOnlyWhenItCannotClimbOut) {
  const struct {
    const char* name;
    const char* target;
    bool inside;
  } cases[] = {
      {"a", "b", true},
      {"a", "./b/c", true},
      {"d/a", "../b", true},
      {"d/e/a", "../../b", true},
      {"d/a", "..", true},
      {"a", "", false},
      {"a", "/etc/passwd", false},
      {"a", "../b", false},
      {"d/a", "../../b", false},
      {"d/a", "x/../../b", false},
      {"d/a", "x/../b", false},
      {"a", "b/..", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(link_stays_inside(c.name, c.target), c.inside) << c.name << " -> " << c.target;
}

TEST(ZipArchive, LinksLeadingOutAreLeftOutOfTheArchiveAndNamed) {
  testing::TempDir temp;
  const fs::path folder = temp.path() / "in";
  put(folder / "page.html", "<p>");
  put(temp.path() / "outside.txt", "secret");
  fs::create_symlink(temp.path() / "outside.txt", folder / "absolute");
  fs::create_symlink("../outside.txt", folder / "up");
  fs::create_directories(folder / "sub");
  // Descends into x and then climbs, which link_stays_inside refuses wherever it would end up.
  fs::create_symlink("x/../../../outside.txt", folder / "sub" / "trick");

  const ZipWritten written = write_folder_zip(folder, temp.path() / "a.zip");
  EXPECT_EQ(written.entries, 1u);
  ASSERT_EQ(written.left_out.size(), 3u);
  // The order is that of the walk's path sort: "absolute" < "sub/trick" < "up".
  EXPECT_TRUE(names_link(written.left_out[0], "absolute")) << written.left_out[0];
  EXPECT_TRUE(names_link(written.left_out[1], "sub/trick")) << written.left_out[1];
  EXPECT_TRUE(names_link(written.left_out[2], "up")) << written.left_out[2];
  EXPECT_EQ(read_zip(temp.path() / "a.zip"), (Tree{{"page.html", "<p>"}}));
}

// A link entry is made only when its target stays inside and no link lies on its way:
// "a" -> "." would otherwise carry "a/b/x" -> "../../evil" one level above the destination.
TEST(ZipArchive, ExtractLeavesOutLinksThatLeadOut) {
  testing::TempDir temp;
  write_raw_zip(temp.path() / "links.zip", {{"f.txt", "kept"},
                                            {"out", "../../etc/passwd", S_IFLNK | 0777},
                                            {"abs", "/etc/passwd", S_IFLNK | 0777},
                                            {"a", ".", S_IFLNK | 0777},
                                            {"a/b/x", "../../evil", S_IFLNK | 0777}});
  // The destination sits two levels inside the temporary folder, so any link that did escape would
  // still land inside it.
  const fs::path out = temp.path() / "d" / "out";
  const Extracted extracted = extract_zip(temp.path() / "links.zip", out);
  // Only f.txt and the link "a" are made: "out" climbs above the top, "abs" is absolute, and
  // "a/b/x" has the link "a" on its way.
  EXPECT_EQ(extracted.entries, 2u);
  ASSERT_EQ(extracted.left_out.size(), 3u);
  EXPECT_TRUE(names_link(extracted.left_out[0], "out")) << extracted.left_out[0];
  EXPECT_TRUE(names_link(extracted.left_out[1], "abs")) << extracted.left_out[1];
  EXPECT_TRUE(names_link(extracted.left_out[2], "a/b/x")) << extracted.left_out[2];
  EXPECT_EQ(slurp(out / "f.txt"), "kept");
  EXPECT_TRUE(fs::is_symlink(out / "a"));
  // No "b" in the destination shows that nothing was written through "a" -> ".", which would have
  // put "a/b/x" at "b/x".
  for (const char* gone : {"out", "abs", "b"})
    EXPECT_FALSE(fs::exists(fs::symlink_status(out / gone))) << gone;
}

// Whatever mode the archive gives, a restored file keeps only rwxr-xr-x of it; without an
// extended timestamp the DOS time (two-second) is the file's time.
TEST(ZipArchive, ExtractKeepsOwnerRwxAndOthersReadExecuteOnly) {
  // Each expected mode is the given one masked with 0755, e.g. sticky 01777 & 0755 = 0755 and
  // world 0666 & 0755 = 0644.
  const struct {
    const char* name;
    std::uint32_t mode;
    unsigned expected;
  } cases[] = {
      {"setuid", 04755, 0755}, {"setgid", 02750, 0750}, {"sticky", 01777, 0755},
      {"world", 0666, 0644},   {"private", 0600, 0600}, {"group", 0770, 0750},
  };
  testing::TempDir temp;
  std::vector<RawEntry> entries;
  for (const auto& c : cases) entries.push_back({c.name, "x", S_IFREG | c.mode});
  write_raw_zip(temp.path() / "modes.zip", entries);
  EXPECT_EQ(extract_zip(temp.path() / "modes.zip", temp.path() / "out").entries, std::size(cases));
  for (const auto& c : cases) {
    const fs::path file = temp.path() / "out" / c.name;
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::mask, fs::perms(c.expected)) << c.name;
    // A tolerance of two seconds, as the odd kRawTime cannot be held exactly in DOS time.
    EXPECT_LE(std::chrono::abs(fs::last_write_time(file) - at_second(kRawTime)), std::chrono::seconds(2))
        << c.name;
  }
}

// Photos and archives do not shrink under deflate: stored, on the workers' path (small
// files) and on libzip's (large ones) alike; text is still deflated.
TEST(ZipArchive, EntriesDeflateDoesNotShrinkAreStored) {
  testing::TempDir temp;
  const fs::path folder = temp.path() / "in";
  // 100 KiB of random bytes, under the 4 MiB ahead limit, so it is compressed on the workers;
  // video.mp4 at 5 MiB is above it and takes the deflate_shrinks path.
  put(folder / "photo.jpg", random_bytes(100 << 10, 1));
  put(folder / "video.mp4", random_bytes(5 << 20, 2));
  put(folder / "log.txt", std::string(5 << 20, 'l'));
  put(folder / "page.html", std::string(3000, 'p'));
  put(folder / "empty.txt", "");

  ASSERT_EQ(write_folder_zip(folder, temp.path() / "a.zip").entries, 5u);
  const auto infos = entry_infos(temp.path() / "a.zip");
  // The empty file is expected stored too, with compressed and plain size both zero.
  for (const char* stored : {"photo.jpg", "video.mp4", "empty.txt"}) {
    EXPECT_EQ(infos.at(stored).method, ZIP_CM_STORE) << stored;
    EXPECT_EQ(infos.at(stored).comp_size, infos.at(stored).size) << stored;
  }
  for (const char* deflated : {"log.txt", "page.html"})
    EXPECT_EQ(infos.at(deflated).method, ZIP_CM_DEFLATE) << deflated;
  EXPECT_TRUE(unzip_finds_it_sound(temp.path() / "a.zip"));
  EXPECT_EQ(read_zip(temp.path() / "a.zip"), read_tree(folder));
}

// Small files go in compressed ahead on worker threads, a large one through libzip's own
// deflate; both kinds come out whole, and Info-ZIP finds the archive sound.
TEST(ZipArchive, FilesCompressedAheadAndInlineMakeOneSoundArchive) {
  testing::TempDir temp;
  const fs::path folder = temp.path() / "in";
  // Sixty pages of up to about 18 KB spread over seven folders, all under the 4 MiB limit, so all
  // are compressed ahead.
  for (int i = 0; i < 60; ++i) put(folder / ("p" + std::to_string(i % 7)) / ("page" + std::to_string(i) + ".html"),
                                   std::string(static_cast<std::size_t>(i * 300), 'x') + std::to_string(i));
  put(folder / "empty.txt", "");
  std::string large;
  std::uint32_t state = 12345;
  // Every third byte is 'a' and the others are the top byte of a linear congruential generator; 6
  // MiB puts the file above the ahead limit, so libzip compresses it as it writes.
  for (int i = 0; i < (6 << 20); ++i) {
    state = state * 1103515245 + 12345;
    large += static_cast<char>(i % 3 ? state >> 24 : 'a');
  }
  put(folder / "video.bin", large);

  // 60 pages, empty.txt and video.bin.
  EXPECT_EQ(write_folder_zip(folder, temp.path() / "a.zip").entries, 62u);
  EXPECT_TRUE(unzip_finds_it_sound(temp.path() / "a.zip"));
  EXPECT_EQ(read_zip(temp.path() / "a.zip"), read_tree(folder));
}

TEST(ZipArchive, EmptyFolderGivesAValidEmptyArchive) {
  testing::TempDir temp;
  fs::create_directories(temp.path() / "in");
  // libzip writes nothing for no entries, so this archive is the 22-byte record write_folder_zip
  // puts in its place.
  EXPECT_EQ(write_folder_zip(temp.path() / "in", temp.path() / "e.zip").entries, 0u);
  EXPECT_TRUE(read_zip(temp.path() / "e.zip").empty());
  EXPECT_EQ(extract_zip(temp.path() / "e.zip", temp.path() / "out").entries, 0u);
}

TEST(ZipArchive, RefusesNamesThatLeaveTheDestination) {
  testing::TempDir temp;
  // bad.zip is rewritten for each name; from out/deep both climbing names resolve to out/evil.txt,
  // which the check below looks for.
  for (const std::string name : {"../evil.txt", "a/../../evil.txt", "/abs.txt"}) {
    write_raw_zip(temp.path() / "bad.zip", name, "x");
    EXPECT_THROW(extract_zip(temp.path() / "bad.zip", temp.path() / "out" / "deep"), std::runtime_error) << name;
  }
  EXPECT_FALSE(fs::exists(temp.path() / "out" / "evil.txt"));
  EXPECT_FALSE(fs::exists(temp.path() / "evil.txt"));
}

// An entry that claims `declared` bytes (deflate data of nothing, sizes as given).
void write_zip_declaring(const fs::path& path, zip_uint64_t declared) {
  // `claim` lives on this function's stack, and libzip calls back into it only until zip_close
  // returns below.
  struct Claim {
    zip_uint64_t declared;
    bool read = false;
  } claim{declared};
  static const unsigned char kEmptyDeflate[] = {0x03, 0x00};
  auto callback = [](void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) -> zip_int64_t {
    Claim& claim = *static_cast<Claim*>(user);
    switch (command) {
      case ZIP_SOURCE_OPEN:
        claim.read = false;
        return 0;
      case ZIP_SOURCE_READ:
        // A second read, or a buffer too small for both bytes, returns 0, which libzip takes as
        // the end of the data.
        if (claim.read || length < 2) return 0;
        claim.read = true;
        std::memcpy(data, kEmptyDeflate, 2);
        return 2;
      case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        // CRC is marked valid but left at zip_stat_init's zero, which is the CRC of no bytes, the
        // same as the deflated data holds.
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
        st->size = claim.declared;
        st->comp_size = 2;
        st->comp_method = ZIP_CM_DEFLATE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
      default:
        // Close, free and error need nothing here and answer 0.
        return 0;
    }
  };
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(archive, nullptr);
  ASSERT_GE(zip_file_add(archive, "huge.bin", zip_source_function(archive, callback, &claim), 0), 0);
  ASSERT_EQ(zip_close(archive), 0);
}

// Refused before anything is written: past the limit, past the free space, or a ratio no
// real backup has (9 MiB of zeros deflate to about 9 KB).
TEST(ZipArchive, RefusesArchivesPastTheLimitsBeforeWritingAnything) {
  testing::TempDir temp;
  write_raw_zip(temp.path() / "small.zip", "a.txt", std::string(1000, 'a'));
  put(temp.path() / "zeros" / "zeros.bin", std::string(9 << 20, '\0'));
  // 9 MiB is above the default 8 MiB ratio_floor, so the ratio check applies to this archive.
  write_folder_zip(temp.path() / "zeros", temp.path() / "bomb.zip");
  write_zip_declaring(temp.path() / "huge.zip", zip_uint64_t{1} << 50);
  // A ratio_floor of UINT64_MAX turns the ratio check off, and a max_bytes of UINT64_MAX lets only
  // the free-space check refuse the 2^50-byte claim.
  const ExtractLimits unlimited{UINT64_MAX, UINT64_MAX, UINT64_MAX};
  const struct {
    const char* zip;
    ExtractLimits limits;
    const char* says;
  } cases[] = {
      {"small.zip", ExtractLimits{100}, "more than the limit of 100 bytes"},
      {"bomb.zip", ExtractLimits{}, "more than 1000 times as much"},
      {"huge.zip", unlimited, "bytes free on the disk"},
  };
  for (const auto& c : cases) {
    const fs::path out = temp.path() / "out";
    try {
      extract_zip(temp.path() / c.zip, out, c.limits);
      ADD_FAILURE() << c.zip << " was extracted";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << c.zip << ": " << error.what();
      EXPECT_EQ(std::string(error.what()).rfind("The archive would unpack to ", 0), 0u) << error.what();
    }
    // The destination is never created, showing the refusal came before anything was written.
    EXPECT_FALSE(fs::exists(out)) << c.zip;
  }
  // 1000 bytes is below the default ratio_floor, so only max_bytes and free space are checked, and
  // both pass.
  EXPECT_EQ(extract_zip(temp.path() / "small.zip", temp.path() / "fine").entries, 1u)
      << "within the defaults";
}

}  // namespace
}  // namespace orvex::backups
