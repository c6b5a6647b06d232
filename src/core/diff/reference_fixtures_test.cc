// Compares the engine with reference outputs recorded from Python's difflib by
// testdata/generate.py (curated cases with full texts, random cases as
// digests). ORVEX_DIFF_EXTRA_FIXTURES may name a directory holding a larger
// generated set (bench/diff/compare_random.sh makes one).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/diff/html_diff.h"
#include "core/diff/ndiff.h"
#include "core/diff/sequence_matcher.h"
#include "core/diff/split_lines.h"
#include "core/diff/unified_diff.h"
#include "core/utf8.h"

namespace orvex::core::diff {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// ORVEX_SOURCE_DIR is used when it is set and non-empty. Otherwise the path falls back to this
// source file's directory, as recorded in __FILE__.
fs::path testdata_dir() {
  if (const char* root = std::getenv("ORVEX_SOURCE_DIR"); root && *root)
    return fs::path(root) / "src/core/diff/testdata";
  return fs::path(__FILE__).parent_path() / "testdata";
}

// A missing file throws, with its path in the message, and json::parse throws on malformed JSON.
// Either way the running test fails instead of comparing nothing.
json load(const fs::path& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  return json::parse(in);
}

// The digest XORs in each byte and then multiplies. It is printed as 16 zero-padded lowercase hex
// digits, so `buf` needs 17 chars including the terminator.
std::string fnv1a64(const std::string& text) {
  std::uint64_t h = 0xCBF29CE484222325ULL;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001B3ULL;
  }
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

// Joins the lines with NUL separators, so a line list can be compared or digested as one text. For
// example, {"a", "b"} gives "a\0b", and an empty list gives "".
std::string join_nul(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t k = 0; k < lines.size(); ++k) out += (k ? std::string(1, '\0') : "") + lines[k];
  return out;
}

// A full expected text, or a digest of it. On a digest mismatch the actual text
// is written to a temporary file for comparison with `generate.py --show`.
void expect_text(const json& expected, const std::string& actual, const std::string& what) {
  // A fixture holds either the full text or a digest, and the full text is compared when present.
  if (expected.contains("text")) {
    EXPECT_EQ(expected["text"].get<std::string>(), actual) << what;
    return;
  }
  // A digest match needs both the hash and the byte size to agree.
  if (expected["fnv"] == fnv1a64(actual) && expected["size"] == actual.size()) return;
  // The file name comes from the digest of `what`, so each check writes its own file, and a rerun
  // overwrites it.
  fs::path dump = fs::temp_directory_path() / ("orvex_diff_mismatch_" + fnv1a64(what) + ".txt");
  std::ofstream(dump) << actual;
  ADD_FAILURE() << what << ": differs from the reference (actual output in " << dump << ")";
}

void expect_lines(const json& expected, const std::vector<std::string>& actual,
                  const std::string& what) {
  if (expected.contains("lines")) {
    EXPECT_EQ(expected["lines"].get<std::vector<std::string>>(), actual) << what;
  } else {
    expect_text(expected, join_nul(actual), what);
  }
}

// Each opcode becomes a compact array [tag name, i1, i2, j1, j2].
json opcode_json(const std::vector<Opcode>& codes) {
  json out = json::array();
  for (const Opcode& c : codes) out.push_back({std::string(tag_name(c.tag)), c.i1, c.i2, c.j1, c.j2});
  return out;
}

// Blocks, opcodes and grouped opcodes in full, or as a digest of their compact
// JSON form.
void expect_matcher(const json& expected, IdMatcher& m, const std::string& what) {
  // Blocks become [a, b, size] triples, including the final zero-size block. The groups use a
  // context of 3.
  json blocks = json::array();
  for (const Match& b : m.matching_blocks()) blocks.push_back({b.a, b.b, b.size});
  json grouped = json::array();
  for (const auto& group : m.grouped_opcodes(3)) grouped.push_back(opcode_json(group));
  if (expected.contains("blocks")) {
    EXPECT_EQ(expected["blocks"], blocks) << what;
    EXPECT_EQ(expected["opcodes"], opcode_json(m.opcodes())) << what;
    EXPECT_EQ(expected["grouped"], grouped) << what;
  } else {
    // The digest covers the compact dump of the three lists together, so any difference in blocks,
    // opcodes or groups shows up.
    expect_text(expected, json::array({blocks, opcode_json(m.opcodes()), grouped}).dump(), what);
  }
  // Same arithmetic as the reference, so the doubles must be identical.
  EXPECT_EQ(expected["ratio"].get<double>(), m.ratio()) << what;
  EXPECT_EQ(expected["quick_ratio"].get<double>(), m.quick_ratio()) << what;
  EXPECT_EQ(expected["real_quick_ratio"].get<double>(), m.real_quick_ratio()) << what;
}

// The same blank-and-tab junk that ndiff uses for its character matcher.
bool is_character_junk(char32_t c) { return c == U' ' || c == U'\t'; }

// Runs one fixture case through every output: splitting, line and character matching with and
// without junk, unified diffs, ndiff, change counts, and each recorded HTML table.
void check_case(const json& c) {
  const std::string name = c["name"];
  const std::string a = c["a"], b = c["b"];
  const auto a_keep = split_lines_keep_ends(a), b_keep = split_lines_keep_ends(b);
  // `split_a` is either a plain array, which is wrapped as {"lines": ...}, or an object holding
  // lines or a digest.
  expect_lines(c["split_a"].is_array() ? json{{"lines", c["split_a"]}} : c["split_a"], a_keep,
               name + " split");
  // The lines keep their ends here, so a last line without a newline differs from the same line
  // with one.
  LineMatcher lines(a_keep, b_keep);
  expect_matcher(c["lines"], lines, name + " lines");
  CharMatcher chars(utf8_to_u32(a), utf8_to_u32(b));
  expect_matcher(c["chars"], chars, name + " chars");
  CharMatcher chars_junk(utf8_to_u32(a), utf8_to_u32(b), is_character_junk);
  expect_matcher(c["chars_junk"], chars_junk, name + " chars with junk");
  expect_lines(c["unified"], unified_diff(a_keep, b_keep, "a", "b"), name + " unified");
  const auto a_bare = split_lines(a), b_bare = split_lines(b);
  // Lines without ends are run with the other labels, context and terminator argument that the
  // fixture was recorded with.
  expect_lines(c["unified_bare"], unified_diff(a_bare, b_bare, "before", "after", 2, ""),
               name + " unified without ends");
  expect_lines(c["ndiff"], ndiff(a_bare, b_bare), name + " ndiff");
  const LineChangeCounts counts = count_line_changes(a, b);
  // Compared as the array [added, removed, hunks, changes].
  EXPECT_EQ(c["counts"], json({counts.added, counts.removed, counts.hunks, counts.changes}))
      << name << " counts";
  for (const json& t : c["tables"]) {
    // Each table gets a fresh instance that starts from the recorded prefix, so its anchor numbers
    // match the reference output.
    HtmlDiff differ(t["tabsize"], t["wrapcolumn"], t["prefix"]);
    const std::string from = t["fromdesc"], to = t["todesc"];
    const std::string html =
        t["file"] ? differ.make_file(a_bare, b_bare, from, to, t["context"], t["numlines"])
                  : differ.make_table(a_bare, b_bare, from, to, t["context"], t["numlines"]);
    expect_text(t, html, name + " table " + t["label"].get<std::string>());
  }
}

void check_file(const fs::path& path) {
  const json cases = load(path);
  // An empty fixture file would otherwise pass silently. ASSERT also returns from check_file at
  // once.
  ASSERT_FALSE(cases.empty()) << path;
  for (const json& c : cases) check_case(c);
}

TEST(ReferenceFixtures, CuratedCasesMatchPythonDifflib) { check_file(testdata_dir() / "curated.json"); }

TEST(ReferenceFixtures, RandomCasesMatchPythonDifflib) { check_file(testdata_dir() / "random.json"); }

TEST(ReferenceFixtures, TitleSimilarityMatchesPythonDifflib) {
  const json pairs = load(testdata_dir() / "titles.json");
  ASSERT_FALSE(pairs.empty());
  for (const json& p : pairs) {
    // Both sides follow the same arithmetic, so the doubles are compared exactly.
    EXPECT_EQ(p["ratio"].get<double>(), similarity_ratio(p["a"].get<std::string>(), p["b"].get<std::string>()))
        << p["a"] << " / " << p["b"];
  }
}

TEST(ReferenceFixtures, ExtraGeneratedSetMatchesWhenGiven) {
  const char* dir = std::getenv("ORVEX_DIFF_EXTRA_FIXTURES");
  // Marks the test as skipped when the variable is unset or empty.
  if (!dir || !*dir) GTEST_SKIP() << "ORVEX_DIFF_EXTRA_FIXTURES not set";
  for (const auto& entry : fs::directory_iterator(dir)) {
    // Only the directory's own .json files are checked, not its subdirectories.
    if (entry.path().extension() == ".json") check_file(entry.path());
  }
}

}  // namespace
}  // namespace orvex::core::diff
