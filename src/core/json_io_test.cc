/*
 * Tests the JSON and text file helpers: how dump_json lays out values in the plain and ASCII
 * forms, writes that replace a file whole and keep or set its mode, writes fed in pieces, reads
 * that fail with a reason, and the nesting limit of parse_json. Each test works in its own
 * TempDir, held by the fixture. The directory listings check that no temporary file is left behind
 * after a write, whether it succeeds or fails.
 */
#include "core/json_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/server_fixture.h"

namespace orvex::core {
namespace {

using orvex::testing::TempDir;

class JsonIoTest : public ::testing::Test {
 protected:
  // Keeps only the permission bits (mask 07777), so the file type bits do not spoil a comparison
  // with 0600.
  static mode_t mode_of(const fs::path& p) {
    struct stat st;
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
  }
  // Sorted, so the comparisons do not depend on the order of directory iteration.
  static std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  TempDir dir_;
};

TEST_F(JsonIoTest, DumpFormatsBothFileForms) {
  Json value;
  value["name"] = "Caf\xC3\xA9 \xF0\x9F\x98\x80";
  value["list"] = Json::array({1, 2.5, nullptr, true});
  value["empty"] = Json::object();
  value["none"] = Json::array();
  // Two-space indent with every array item on its own line, while an empty object and an empty
  // array stay as {} and []. Keys keep their insertion order rather than being sorted, and
  // non-ASCII bytes pass through unchanged.
  EXPECT_EQ(dump_json(value),
            "{\n  \"name\": \"Caf\xC3\xA9 \xF0\x9F\x98\x80\",\n  \"list\": [\n    1,\n    2.5,\n    null,\n"
            "    true\n  ],\n  \"empty\": {},\n  \"none\": []\n}");
  EXPECT_EQ(dump_json(Json("Caf\xC3\xA9 \xF0\x9F\x98\x80\x7F"), true), "\"Caf\\u00e9 \\ud83d\\ude00\\u007f\"");
  EXPECT_EQ(dump_json(Json("tab\tquote\"\x01")), "\"tab\\tquote\\\"\\u0001\"");
}

TEST_F(JsonIoTest, InvalidUtf8IsReplacedNotThrown) {
  // The invalid byte 0xFF comes out as the UTF-8 bytes of U+FFFD.
  EXPECT_EQ(dump_json(Json(std::string("a\xFF" "b"))), "\"a\xEF\xBF\xBD" "b\"");
}

TEST_F(JsonIoTest, RoundTripKeepsFieldOrder) {
  const fs::path file = dir_.path() / "deep/er/data.json";  // parents are created
  Json value;
  value["zeta"] = 1;
  value["alpha"] = Json{{"y", "\xE2\x82\xAC"}, {"b", 2}};
  value["middle"] = "x";
  write_json_file(file, value);
  std::string error;
  const auto back = read_json_file(file, &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(*back, value);
  // The first key read back is "zeta", so reading keeps the order of the file.
  EXPECT_EQ(back->begin().key(), "zeta");
  EXPECT_EQ(dump_json(*back), dump_json(value));
  // The file holds exactly what dump_json gives for the value.
  EXPECT_EQ(read_text_file(file), dump_json(value));  // no trailing newline
}

TEST_F(JsonIoTest, AsciiFormOnDisk) {
  const fs::path file = dir_.path() / "ascii.json";
  // The ASCII form is turned on, and no mode is given.
  write_json_file(file, Json{{"k", "\xC3\xBC"}}, {.ensure_ascii = true, .mode = std::nullopt});
  EXPECT_EQ(read_text_file(file), "{\n  \"k\": \"\\u00fc\"\n}");
  // Reading the escaped file gives the original UTF-8 back.
  EXPECT_EQ(read_json_file(file)->at("k"), "\xC3\xBC");
}

TEST_F(JsonIoTest, AtomicWriteLeavesNoTempAndAppliesMode) {
  const fs::path file = dir_.path() / "secret.json";
  write_json_file(file, Json{{"token", "a"}}, {.mode = 0600});
  EXPECT_EQ(mode_of(file), 0600u);
  write_json_file(file, Json{{"token", "b"}});  // a rewrite without a mode keeps the private one
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(read_json_file(file)->at("token"), "b");
  write_text_file(dir_.path() / "open.txt", "x", 0644);
  EXPECT_EQ(mode_of(dir_.path() / "open.txt"), 0644u);
  // Only the two target files are present, so the atomic writes removed their temporaries.
  EXPECT_EQ(entries(dir_.path()), (std::vector<std::string>{"open.txt", "secret.json"}));
}

TEST_F(JsonIoTest, FailedWriteThrowsAndCleansUp) {
  fs::create_directory(dir_.path() / "target_is_dir");
  // The child makes the target a directory that is not empty, so it cannot be replaced by a file.
  fs::create_directory(dir_.path() / "target_is_dir/child");
  EXPECT_THROW(write_text_file(dir_.path() / "target_is_dir", "x"), fs::filesystem_error);
  // The throw still leaves nothing beside the directory.
  EXPECT_EQ(entries(dir_.path()), (std::vector<std::string>{"target_is_dir"}));
}

// A text handed over in pieces lands whole; a producer that fails leaves the old file as it
// was and no temporary behind.
TEST_F(JsonIoTest, PiecewiseWriteIsAtomicToo) {
  const fs::path file = dir_.path() / "big.json";
  write_text_file(file, "old");
  write_text_file_in_pieces(file, [](const TextSink& sink) {
    // Three pieces of 1000 bytes each: 'a', then 'b', then 'c'.
    for (int i = 0; i < 3; ++i) sink(std::string(1000, static_cast<char>('a' + i)));
  });
  EXPECT_EQ(*read_text_file(file), std::string(1000, 'a') + std::string(1000, 'b') + std::string(1000, 'c'));
  EXPECT_THROW(write_text_file_in_pieces(file, [](const TextSink& sink) {
    sink("partial");
    throw std::runtime_error("the producer failed");
  }), std::runtime_error);
  // Still the 3000 bytes of the first write, not "partial".
  EXPECT_EQ(read_text_file(file)->size(), 3000u);
  EXPECT_EQ(entries(dir_.path()), (std::vector<std::string>{"big.json"}));
}

TEST_F(JsonIoTest, ReadFailuresGiveReasons) {
  std::string error;
  EXPECT_FALSE(read_json_file(dir_.path() / "missing.json", &error));
  EXPECT_NE(error.find("File not found"), std::string::npos) << error;
  std::ofstream(dir_.path() / "bad.json") << "{\"a\": ";
  EXPECT_FALSE(read_json_file(dir_.path() / "bad.json", &error));
  EXPECT_NE(error.find("Invalid JSON"), std::string::npos) << error;
  EXPECT_FALSE(read_text_file(dir_.path() / "missing.txt"));
  // A directory is not a readable text file.
  EXPECT_FALSE(read_text_file(dir_.path()));
  EXPECT_FALSE(parse_json("nope", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(parse_json("[1, {\"b\": 2}]"), Json::parse("[1, {\"b\": 2}]"));
}

TEST_F(JsonIoTest, DeepNestingIsRefusedNotOverflowingTheStack) {
  std::string error;
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_FALSE(parse_json(deep, &error));
  // The error names the limit of 512 levels, and 100000 levels are refused without deep recursion.
  EXPECT_EQ(error, "JSON nested deeper than 512 levels");
  const std::string deep_objects = [] {
    std::string text;
    for (int i = 0; i < 600; ++i) text += "{\"a\":";
    return text + "1" + std::string(600, '}');
  }();
  // 600 nested objects are refused just as arrays are.
  EXPECT_FALSE(parse_json(deep_objects));
  // Brackets inside strings are text, not nesting.
  const std::string in_text = "{\"a\": \"" + std::string(5000, '[') + "\\\"" + std::string(5000, '{') + "\"}";
  EXPECT_TRUE(parse_json(in_text)) << in_text.substr(0, 40);
  // Exactly 512 levels are accepted, so the limit includes its own value.
  EXPECT_TRUE(parse_json(std::string(512, '[') + std::string(512, ']')));
}

}  // namespace
}  // namespace orvex::core
