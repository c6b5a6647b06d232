/*
 * Maps files of 0, 5, 4096 and 10000 bytes and checks their contents and the 64 zero bytes after
 * each. A missing path and a directory give nothing.
 */
#include "core/mapped_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/server_fixture.h"

namespace orvex::core {
namespace {

TEST(MappedFile, HoldsTheBytesThenZerosAndRefusesWhatIsNoFile) {
  testing::TempDir dir;
  for (const std::size_t size : {std::size_t{0}, std::size_t{5}, std::size_t{4096}, std::size_t{10000}}) {
    SCOPED_TRACE(size);
    const std::string text(size, 'x');
    std::ofstream(dir.path() / "f") << text;
    auto mapped = MappedFile::open(dir.path() / "f", 64);
    ASSERT_TRUE(mapped);
    ASSERT_EQ(mapped->size(), size);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapped->data()), size), text);
    // At 4096 bytes the padding lies wholly on the next page, which comes from the anonymous zero
    // region.
    for (std::size_t i = 0; i < 64; ++i) ASSERT_EQ(mapped->data()[size + i], 0) << "padding byte " << i;
  }
  EXPECT_FALSE(MappedFile::open(dir.path() / "missing", 64));
  EXPECT_FALSE(MappedFile::open(dir.path(), 64));
}

}  // namespace
}  // namespace orvex::core
