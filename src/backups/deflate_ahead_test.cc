#include "backups/deflate_ahead.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "backups/backup_test_support.h"

namespace orvex::backups {
namespace {

std::string inflate_raw(const std::string& data, std::size_t size) {
  std::string out(size, '\0');
  z_stream stream{};
  EXPECT_EQ(inflateInit2(&stream, -MAX_WBITS), Z_OK);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  inflateEnd(&stream);
  return out;
}

std::uint32_t crc_of(const std::string& text) {
  return static_cast<std::uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

// A budget of one file at a time still gets every file through, in order, intact; a file
// over the budget is left to the writer.
TEST(DeflateAhead, TinyBudgetStillDeliversEveryFileInOrder) {
  testing::TempDir temp;
  std::vector<std::string> files;
  std::vector<std::string> texts;
  for (int i = 0; i < 40; ++i) {
    texts.push_back(std::string(static_cast<std::size_t>(i * 7), static_cast<char>('a' + i % 26)) + "#" +
                    std::to_string(i));
    files.push_back(temp.path() / ("f" + std::to_string(i)));
    put(files.back(), texts.back());
  }
  files.push_back(temp.path() / "big");
  put(files.back(), std::string(5000, 'z'));

  DeflateAhead ahead(files, 6, 3, 1000, 300);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    ASSERT_TRUE(ahead.is_ahead(i));
    const DeflatedFile& done = ahead.wait(i);
    EXPECT_EQ(done.error, "");
    EXPECT_EQ(done.size, texts[i].size());
    EXPECT_EQ(done.compressed_size, done.data.size());
    EXPECT_EQ(done.crc, crc_of(texts[i]));
    EXPECT_EQ(done.stored ? done.data : inflate_raw(done.data, done.size), texts[i]);
    ahead.release(i);
  }
  EXPECT_FALSE(ahead.is_ahead(texts.size()));
}

// Files left to the writer (too large, or unreadable when listed) are never taken by a
// worker, so they hold no share of the budget: the small files around them all come.
TEST(DeflateAhead, FilesLeftToTheWriterTakeNoBudget) {
  testing::TempDir temp;
  std::vector<std::string> files;
  for (int i = 0; i < 300; ++i) {
    files.push_back(temp.path() / ("f" + std::to_string(i)));
    put(files.back(), std::string(i % 3 == 1 ? 500 : 300, static_cast<char>('a' + i % 26)));
  }
  files.insert(files.begin() + 7, temp.path() / "missing");
  // Room for three small files at once: the workers wait for it while the large ones pass.
  DeflateAhead ahead(files, 6, 3, 400, 1000);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const bool large = fs::exists(files[i]) && fs::file_size(files[i]) == 500;
    EXPECT_EQ(ahead.is_ahead(i), fs::exists(files[i]) && !large) << files[i];
    if (!ahead.is_ahead(i)) continue;
    EXPECT_EQ(ahead.wait(i).error, "");
    ahead.release(i);
  }
}

// A file that is gone by the time its turn comes is reported, not waited for.
TEST(DeflateAhead, AFileGoneBeforeItsTurnIsAnError) {
  testing::TempDir temp;
  put(temp.path() / "a", "0123456789");
  put(temp.path() / "b", "0123456789");
  DeflateAhead ahead({temp.path() / "a", temp.path() / "b"}, 6, 2, 100, 10);  // room for one
  EXPECT_EQ(ahead.wait(0).error, "");
  fs::remove(temp.path() / "b");
  ahead.release(0);
  EXPECT_NE(ahead.wait(1).error, "");
}

// A file deflate does not shrink comes back as it is, marked stored, its CRC still given.
TEST(DeflateAhead, FilesDeflateDoesNotShrinkComeBackStored) {
  testing::TempDir temp;
  const std::vector<std::string> texts = {random_bytes(70000, 7), std::string(70000, 't'), "", "ab"};
  std::vector<std::string> files;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    files.push_back(temp.path() / ("f" + std::to_string(i)));
    put(files.back(), texts[i]);
  }
  DeflateAhead ahead(files, 6, 2, 1 << 20, 1 << 20);
  const bool stored[] = {true, false, true, true};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const DeflatedFile& done = ahead.wait(i);
    EXPECT_EQ(done.stored, stored[i]) << i;
    EXPECT_EQ(done.crc, crc_of(texts[i])) << i;
    EXPECT_EQ(stored[i] ? done.data : inflate_raw(done.data, done.size), texts[i]) << i;
    EXPECT_EQ(done.compressed_size, done.data.size()) << i;
    ahead.release(i);
  }
}

// The measure of large files, which stops early once the saving is certain.
TEST(DeflateShrinks, AnswersWhetherDeflateMakesTheFileSmaller) {
  testing::TempDir temp;
  std::string mixed = std::string(3 << 20, 'm') + random_bytes(3 << 20, 3);
  const struct {
    const char* name;
    std::string content;
    bool shrinks;
  } cases[] = {
      {"random", random_bytes(3 << 20, 1), false},
      {"text", std::string(3 << 20, 'x'), true},
      {"compressible-start", mixed, true},
      {"random-then-text", random_bytes(3 << 20, 4) + std::string(64 << 10, 'y'), true},
      {"empty", "", false},
      {"tiny", "a", false},
  };
  for (const auto& c : cases) {
    put(temp.path() / c.name, c.content);
    EXPECT_EQ(deflate_shrinks(temp.path() / c.name, 6), c.shrinks) << c.name;
  }
  EXPECT_FALSE(deflate_shrinks(temp.path() / "missing", 6));
}

}  // namespace
}  // namespace orvex::backups
