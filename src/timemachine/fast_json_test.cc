/*
 * Tests RawJson against the general parser core::parse_json, which is used as the reference for
 * what counts as valid. Further tests check the depth limit, navigation, lazy string decoding and
 * duplicate keys, and that append_json_string writes the same bytes as core::Json::dump and parses
 * back to its input.
 */
#include "timemachine/fast_json.h"

#include <gtest/gtest.h>

namespace orvex::timemachine {
namespace {

TEST(RawJson, AcceptsExactlyWhatAStrictParserAccepts) {
  const std::vector<std::string> documents = {
      R"({"a": [1, -2.5e+3, true, false, null, "x"], "b": {}})",
      R"("\u00e9\ud83d\ude00\n\"\\\/")",
      "  [ ]  ",
      "0",
      R"({"id": "ui_1", "files": {"a": {"content": "x"}}})",
      // Refused below by both:
      "{",
      R"({"a" 1})",
      "[1,]",
      "01",
      "1.",
      "-",
      "tru",
      R"("\x")",
      R"("\ud800")",
      R"("\udc00x")",
      "\"a\tb\"",
      "\"\xff\"",
      "\"\xed\xa0\x80\"",
      "{} {}",
      "",
      R"({"a":1,})",
  };
  for (const std::string& text : documents) {
    SCOPED_TRACE(text);
    RawJson raw;
    std::string error;
    // Whatever the general parser decides is the expected answer for each document.
    const bool strict = core::parse_json(text).has_value();
    EXPECT_EQ(raw.parse(text, &error), strict);
    // An error message is written exactly when the text is refused.
    EXPECT_EQ(error.empty(), strict);
  }
}

TEST(RawJson, RefusesNestingBeyondTheLimitInsteadOfOverflowingTheStack) {
  RawJson raw;
  // 100000 levels must fail with an error instead of recursing that deep.
  EXPECT_FALSE(raw.parse(std::string(100000, '[') + std::string(100000, ']')));
  // 300 levels is inside the 512 limit.
  EXPECT_TRUE(raw.parse(std::string(300, '[') + std::string(300, ']')));
}

TEST(RawJson, NavigatesMembersAndDecodesStringsLazily) {
  RawJson raw;
  const std::string text =
      R"({"id": "a\"b", "n": 12, "files": {"x/1.js": {"content": "l1\nl2 \u00e9 \ud83d\ude00", "hash": "h"},)"
      R"( "y": [1, {"z": 2}]}, "id": "last"})";
  ASSERT_TRUE(raw.parse(text));
  const auto files = raw.find(RawJson::kRoot, "files");
  ASSERT_TRUE(files);
  EXPECT_EQ(raw.size(*files), 2u);
  // The repeated "id" is counted twice, once per member in the text.
  EXPECT_EQ(raw.size(RawJson::kRoot), 4u);
  EXPECT_EQ(raw.string_value(*raw.find(RawJson::kRoot, "id")), "last") << "a repeated key: the last counts";
  const auto members = raw.members(*files);
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(raw.string_value(members[0].first), "x/1.js");
  EXPECT_EQ(raw.string_value(*raw.find(members[0].second, "content")), "l1\nl2 \xc3\xa9 \xf0\x9f\x98\x80");
  EXPECT_EQ(raw.kind(members[1].second), RawKind::kArray);
  EXPECT_EQ(raw.size(members[1].second), 2u);
  EXPECT_EQ(raw.to_json(members[1].second), core::Json::parse(R"([1, {"z": 2}])"));
  EXPECT_EQ(raw.raw(*raw.find(RawJson::kRoot, "n")), "12");
  EXPECT_FALSE(raw.find(RawJson::kRoot, "missing"));
  // find on a non-object gives nothing instead of reading nodes that are not members.
  EXPECT_FALSE(raw.find(*raw.find(RawJson::kRoot, "n"), "x")) << "a number has no members";
}

TEST(AppendJsonString, WritesWhatTheGeneralWriterWrites) {
  std::string controls;
  for (int c = 0; c < 0x20; ++c) controls.push_back(static_cast<char>(c));
  // The 40-, 17- and 33-byte runs put special bytes on both sides of 16-byte boundaries, so the
  // vector loop and the byte tail both find them.
  const std::vector<std::string> texts = {
      "", "plain", "quote \" backslash \\ slash /", controls,
      "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
      std::string(40, 'a') + "\"" + std::string(17, 'b') + "\n" + std::string(33, 'c') + "\xc3\xa9",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    for (bool ascii : {false, true}) {
      std::string out;
      append_json_string(out, text, ascii);
      EXPECT_EQ(out, core::Json(text).dump(-1, ' ', ascii));
      RawJson back;
      // Round trip: the written literal must parse and decode back to the input.
      ASSERT_TRUE(back.parse(out));
      EXPECT_EQ(back.string_value(RawJson::kRoot), text);
    }
  }
  std::string del;
  append_json_string(del, "\x7f", true);
  EXPECT_EQ(del, "\"\x7f\"") << "DEL is ASCII and stays as it is, as in the snapshot files of the tester";
}

}  // namespace
}  // namespace orvex::timemachine
