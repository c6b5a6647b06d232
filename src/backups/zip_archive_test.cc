#include "backups/zip_archive.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <sys/stat.h>

#include "backups/backup_test_support.h"

namespace orvex::backups {
namespace {

void write_raw_zip(const fs::path& path, const std::string& entry_name, const std::string& content) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(archive, nullptr);
  zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
  ASSERT_GE(zip_file_add(archive, entry_name.c_str(), source, 0), 0);
  ASSERT_EQ(zip_close(archive), 0);
}

TEST(ZipArchive, RoundTripKeepsBytesModesAndTimes) {
  testing::TempDir temp;
  const fs::path folder = temp.path() / "in";
  put(folder / "run.sh", "#!/bin/sh\n");
  fs::permissions(folder / "run.sh", fs::perms(0750));
  put(folder / "deep" / "er" / "data.bin", std::string("\0\1\2", 3));
  const auto old_time = fs::last_write_time(folder / "deep" / "er" / "data.bin") - std::chrono::hours(48);
  fs::last_write_time(folder / "deep" / "er" / "data.bin", old_time);
  fs::create_directories(folder / "empty");

  EXPECT_EQ(write_folder_zip(folder, temp.path() / "a.zip"), 2u);
  EXPECT_EQ(extract_zip(temp.path() / "a.zip", temp.path() / "out"), 2u);
  EXPECT_EQ(read_tree(temp.path() / "out"), read_tree(folder));
  EXPECT_EQ(fs::status(temp.path() / "out" / "run.sh").permissions() & fs::perms::mask, fs::perms(0750));
  const auto restored = fs::last_write_time(temp.path() / "out" / "deep" / "er" / "data.bin");
  EXPECT_LE(std::chrono::abs(restored - old_time), std::chrono::seconds(2));
}

// Small files go in compressed ahead on worker threads, a large one through libzip's own
// deflate; both kinds come out whole, and Info-ZIP finds the archive sound.
TEST(ZipArchive, FilesCompressedAheadAndInlineMakeOneSoundArchive) {
  testing::TempDir temp;
  const fs::path folder = temp.path() / "in";
  for (int i = 0; i < 60; ++i) put(folder / ("p" + std::to_string(i % 7)) / ("page" + std::to_string(i) + ".html"),
                                   std::string(static_cast<std::size_t>(i * 300), 'x') + std::to_string(i));
  put(folder / "empty.txt", "");
  std::string large;
  std::uint32_t state = 12345;
  for (int i = 0; i < (6 << 20); ++i) {
    state = state * 1103515245 + 12345;
    large += static_cast<char>(i % 3 ? state >> 24 : 'a');
  }
  put(folder / "video.bin", large);

  EXPECT_EQ(write_folder_zip(folder, temp.path() / "a.zip"), 62u);
  const std::string check = "unzip -tq '" + (temp.path() / "a.zip").string() + "' >/dev/null";
  EXPECT_EQ(std::system(check.c_str()), 0);
  EXPECT_EQ(read_zip(temp.path() / "a.zip"), read_tree(folder));
}

TEST(ZipArchive, EmptyFolderGivesAValidEmptyArchive) {
  testing::TempDir temp;
  fs::create_directories(temp.path() / "in");
  EXPECT_EQ(write_folder_zip(temp.path() / "in", temp.path() / "e.zip"), 0u);
  EXPECT_TRUE(read_zip(temp.path() / "e.zip").empty());
  EXPECT_EQ(extract_zip(temp.path() / "e.zip", temp.path() / "out"), 0u);
}

TEST(ZipArchive, RefusesNamesThatLeaveTheDestination) {
  testing::TempDir temp;
  for (const std::string name : {"../evil.txt", "a/../../evil.txt", "/abs.txt"}) {
    write_raw_zip(temp.path() / "bad.zip", name, "x");
    EXPECT_THROW(extract_zip(temp.path() / "bad.zip", temp.path() / "out" / "deep"), std::runtime_error) << name;
  }
  EXPECT_FALSE(fs::exists(temp.path() / "out" / "evil.txt"));
  EXPECT_FALSE(fs::exists(temp.path() / "evil.txt"));
}

}  // namespace
}  // namespace orvex::backups
