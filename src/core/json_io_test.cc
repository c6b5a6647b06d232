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
  static mode_t mode_of(const fs::path& p) {
    struct stat st;
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
  }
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
  EXPECT_EQ(dump_json(value),
            "{\n  \"name\": \"Caf\xC3\xA9 \xF0\x9F\x98\x80\",\n  \"list\": [\n    1,\n    2.5,\n    null,\n"
            "    true\n  ],\n  \"empty\": {},\n  \"none\": []\n}");
  EXPECT_EQ(dump_json(Json("Caf\xC3\xA9 \xF0\x9F\x98\x80\x7F"), true), "\"Caf\\u00e9 \\ud83d\\ude00\\u007f\"");
  EXPECT_EQ(dump_json(Json("tab\tquote\"\x01")), "\"tab\\tquote\\\"\\u0001\"");
}

TEST_F(JsonIoTest, InvalidUtf8IsReplacedNotThrown) {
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
  EXPECT_EQ(back->begin().key(), "zeta");
  EXPECT_EQ(dump_json(*back), dump_json(value));
  EXPECT_EQ(read_text_file(file), dump_json(value));  // no trailing newline
}

TEST_F(JsonIoTest, AsciiFormOnDisk) {
  const fs::path file = dir_.path() / "ascii.json";
  write_json_file(file, Json{{"k", "\xC3\xBC"}}, {.ensure_ascii = true, .mode = std::nullopt});
  EXPECT_EQ(read_text_file(file), "{\n  \"k\": \"\\u00fc\"\n}");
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
  EXPECT_EQ(entries(dir_.path()), (std::vector<std::string>{"open.txt", "secret.json"}));
}

TEST_F(JsonIoTest, FailedWriteThrowsAndCleansUp) {
  fs::create_directory(dir_.path() / "target_is_dir");
  fs::create_directory(dir_.path() / "target_is_dir/child");
  EXPECT_THROW(write_text_file(dir_.path() / "target_is_dir", "x"), fs::filesystem_error);
  EXPECT_EQ(entries(dir_.path()), (std::vector<std::string>{"target_is_dir"}));
}

TEST_F(JsonIoTest, ReadFailuresGiveReasons) {
  std::string error;
  EXPECT_FALSE(read_json_file(dir_.path() / "missing.json", &error));
  EXPECT_NE(error.find("File not found"), std::string::npos) << error;
  std::ofstream(dir_.path() / "bad.json") << "{\"a\": ";
  EXPECT_FALSE(read_json_file(dir_.path() / "bad.json", &error));
  EXPECT_NE(error.find("Invalid JSON"), std::string::npos) << error;
  EXPECT_FALSE(read_text_file(dir_.path() / "missing.txt"));
  EXPECT_FALSE(read_text_file(dir_.path()));
  EXPECT_FALSE(parse_json("nope", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(parse_json("[1, {\"b\": 2}]"), Json::parse("[1, {\"b\": 2}]"));
}

TEST_F(JsonIoTest, RefusesNestingDeeperThanTheLimit) {
  constexpr int kMaxJsonNesting = 1000;
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  std::string error;
  const std::optional<Json> at_limit = parse_json(nested(kMaxJsonNesting), &error);
  ASSERT_TRUE(at_limit) << error;
  const Json copy = *at_limit;  // copying recurses once per level
  EXPECT_EQ(copy.dump().size(), 2u * kMaxJsonNesting);
  EXPECT_FALSE(parse_json(nested(kMaxJsonNesting + 1), &error));
  EXPECT_NE(error.find("nested deeper than 1000 levels"), std::string::npos) << error;
  // A small request body that, once parsed, overflows the stack of whatever copies it.
  EXPECT_FALSE(parse_json("{\"title\": " + nested(200000) + "}"));
  // Brackets inside strings, escaped quotes included, are text.
  EXPECT_TRUE(parse_json("[\"\\\"" + std::string(5000, '[') + "\"]"));
  EXPECT_TRUE(parse_json("{\"a\": \"}}}\", \"b\": [[\"]\"]]}"));
}

}  // namespace
}  // namespace orvex::core
