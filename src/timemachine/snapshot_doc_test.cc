/*
 * Checks that SnapshotDoc accepts and refuses exactly the texts core::parse_json does, in each
 * place a value can sit in a snapshot, including places that are only scanned. It then checks how
 * members and file entries read: repeated keys, the two kinds of hash, decoded content, and a
 * move.
 */
#include "timemachine/snapshot_doc.h"

#include <gtest/gtest.h>

namespace orvex::timemachine {
namespace {

TEST(SnapshotDoc, AcceptsExactlyWhatAStrictParserAccepts) {
  const std::vector<std::string> values = {
      R"([1, -2.5e+3, true, false, null, "x", {}])",
      R"("\u00e9\ud83d\ude00\n\"\\\/")",
      "  [ ]  ",
      "0",
      // Refused below by both:
      "{",
      "[1,]",
      "01",
      "1.",
      "-",
      "tru",
      R"("\x")",
      R"("\ud800")",
      R"("\udc00")",
      R"("\ud800\u0041")",
      R"("\ud800x")",
      R"("\u12g4")",
      R"("\u12")",
      "\"a\tb\"",
      "\"\xff\"",
      "\"\xed\xa0\x80\"",
      "1} {",
      std::string(600, '[') + std::string(600, ']'),  // deeper than any reader takes
  };
  // The same everywhere in a snapshot, also where file texts are only scanned, not decoded.
  const std::vector<std::string> places = {
      "{\"v\": V}",
      R"({"files": {"a.js": {"content": V, "hash": "h"}}})",
      R"({"files": {"a.js": {"hash": V}}})",
      R"({"files": {"a.js": {"mode": [V]}, "b.js": V}})",
      R"({"files": [V]})",
  };
  for (const std::string& place : places) {
    for (const std::string& value : values) {
      std::string text = place;
      // Each place has one V, which is replaced by the value under test.
      text.replace(text.find('V'), 1, value);
      SCOPED_TRACE(text);
      SnapshotDoc doc;
      std::string error;
      // core::parse_json serves as the reference for what counts as valid.
      const bool strict = core::parse_json(text).has_value();
      EXPECT_EQ(doc.parse(text, &error), strict);
      // The error text is filled exactly when the parse fails.
      EXPECT_EQ(error.empty(), strict);
    }
  }
  SnapshotDoc doc;
  std::string error;
  EXPECT_FALSE(doc.parse("[1]", &error)) << "a snapshot is an object";
  EXPECT_FALSE(error.empty());
  // Nesting 100000 deep must be refused without crashing, even with no error string given.
  EXPECT_FALSE(doc.parse(std::string(100000, '[') + std::string(100000, ']')));
}

TEST(SnapshotDoc, ReadsMembersAndFileEntries) {
  SnapshotDoc doc;
  const std::string text =
      R"({"id": "a\"b", "n": 12, "files": {"x/1.js": {"content": "l1\nl2 \u00e9 \ud83d\ude00", "hash": "h"},)"
      R"( "y": {"hash": 7, "content": 1}, "x/1.js": {"content": "again", "hash": "h2"}}, "id": "last"})";
  ASSERT_TRUE(doc.parse(text));
  EXPECT_EQ(doc.string_member("id", "?"), "last") << "a repeated key: the last counts";
  EXPECT_EQ(doc.string_member("n", "?"), "?");
  EXPECT_EQ(doc.member("n"), core::Json(12));
  EXPECT_TRUE(doc.member("missing").is_null());
  // Three members are written for `files`, but two of them share a path, so only two paths remain.
  EXPECT_EQ(doc.files_count(), 3u) << "counts members as written";
  EXPECT_EQ(doc.paths(), (std::vector<std::string>{"x/1.js", "y"}));
  EXPECT_EQ(doc.content("x/1.js"), "again");
  // A string hash comes back with its "s" prefix.
  EXPECT_EQ(doc.hash("x/1.js"), "sh2");
  EXPECT_EQ(doc.hash("y"), "r7") << "a hash that is not a string compares by its JSON text";
  EXPECT_EQ(doc.content("y"), "");
  EXPECT_FALSE(doc.has("nope"));
  EXPECT_EQ(doc.content("nope"), "");

  ASSERT_TRUE(doc.parse(R"({"files": {"a": {"content": "l1\nl2 \u00e9 \ud83d\ude00"}}})"));
  EXPECT_EQ(doc.content("a"), "l1\nl2 \xc3\xa9 \xf0\x9f\x98\x80");
  // Parsed lives on the heap, so the content views still point at valid bytes after the move.
  SnapshotDoc moved = std::move(doc);
  EXPECT_EQ(moved.content("a"), "l1\nl2 \xc3\xa9 \xf0\x9f\x98\x80") << "entries survive a move";
}

}  // namespace
}  // namespace orvex::timemachine
