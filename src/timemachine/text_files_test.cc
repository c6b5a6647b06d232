/*
 * Checks that the sixteen-byte fast path of drop_invalid_utf8 gives exactly what
 * core::utf8_drop_invalid gives wherever bad bytes sit, that line_count counts only line feeds,
 * and that read_text_lossy keeps NUL bytes, drops undecodable ones and passes read errors through.
 */
#include "timemachine/text_files.h"

#include <gtest/gtest.h>

#include "core/text.h"
#include "timemachine/test_support.h"

namespace orvex::timemachine {
namespace {

using testing::TmEnv;

TEST(DropInvalidUtf8, AgreesWithTheByteByByteDecoderAtEveryPosition) {
  // Invalid bytes before, inside and after the sixteen-byte runs of the fast path.
  const std::string ascii(40, 'a');
  // With 40 ASCII bytes, the offsets 0 to 40 put each bad sequence at every position relative to
  // the 16-byte blocks the fast path skips and the shorter tail it decodes byte by byte.
  for (std::size_t at = 0; at <= ascii.size(); ++at) {
    for (const std::string bad : {"\xff", "\xe2\x82", "\xed\xa0\x80", "\xc3\xa9\x80"}) {
      std::string text = ascii;
      text.insert(at, bad);
      EXPECT_EQ(drop_invalid_utf8(text), core::utf8_drop_invalid(text)) << at;
    }
  }
  // All-valid input must come back equal; the 33 trailing bytes leave at least two full 16-byte
  // runs after the multibyte sequences.
  const std::string valid = "caf\xc3\xa9 \xf0\x9f\x98\x80" + std::string(33, 'x');
  EXPECT_EQ(drop_invalid_utf8(valid), valid);
}

TEST(LineCount, CountsLineFeedsPlusOne) {
  EXPECT_EQ(line_count(""), 1u);
  EXPECT_EQ(line_count("one"), 1u);
  EXPECT_EQ(line_count("one\ntwo\n"), 3u);
  // A carriage return alone ends no line here.
  EXPECT_EQ(line_count("a\r\nb\rc"), 2u) << "only line feeds count";
}

TEST(ReadingFiles, WholeBytesAndClearErrors) {
  TmEnv env;
  const fs::path empty = TmEnv::put(env.temp.path(), "empty.txt", "");
  // The content holds a NUL, so the exact size is given; the plain read must keep all four bytes
  // and the lossy one drops only the last.
  const fs::path text = TmEnv::put(env.temp.path(), "text.txt", std::string("a\0b\xff", 4));
  EXPECT_EQ(core::read_text_file(empty), "");
  EXPECT_EQ(core::read_text_file(text), std::string("a\0b\xff", 4));
  EXPECT_EQ(read_text_lossy(text), std::string("a\0b", 3));
  std::string error;
  // A folder cannot be read as a file, so the read fails and fills `error`.
  EXPECT_FALSE(core::read_text_file(env.temp.path(), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(read_text_lossy(env.temp.path() / "missing", &error));
  EXPECT_NE(error.find("No such file"), std::string::npos);
}

}  // namespace
}  // namespace orvex::timemachine
