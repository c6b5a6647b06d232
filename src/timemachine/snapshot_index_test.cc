/*
 * Checks that the index written with each snapshot, or made from a parsed one, lets comparisons
 * and listings give exactly the answers of full scans. Snapshots come from write_new_snapshot
 * through `written` or are put by hand. `outcome` turns two loaded sides into the comparison JSON
 * plus every path's hash and text, so full_scan and through_index can be compared as whole values.
 * Further tests damage or replace indexes and snapshots, sweep orphans, check token decoding and
 * refuse every truncated index text.
 */
#include "timemachine/snapshot_index.h"

#include <gtest/gtest.h>

#include "timemachine/compare.h"
#include "timemachine/indexed_snapshot.h"
#include "timemachine/ondemand_json.h"
#include "timemachine/snapshot_format.h"
#include "timemachine/snapshot_ops.h"
#include "timemachine/snapshot_store.h"
#include "timemachine/test_support.h"

namespace orvex::timemachine {
namespace {

using testing::TempDir;
using testing::TmEnv;

std::string numbered(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

// Writes a snapshot the way the time machine does (with its index) and gives its file.
fs::path written(const fs::path& tracking, const std::string& label, const std::string& timestamp,
                 const std::vector<std::pair<std::string, std::string>>& files, bool ensure_ascii = false) {
  SnapshotHeader header;
  header.timestamp = timestamp;
  header.session = label;
  std::vector<TrackedFile> tracked;
  for (const auto& [path, text] : files) tracked.push_back(tracked_file(path, text));
  const std::string id = write_new_snapshot(tracking, header, tracked, std::chrono::system_clock::now(), ensure_ascii);
  return _tm_snapshot_file(tracking, id);
}

// EXPECT, not ASSERT, so a failed parse still returns the empty document and the test goes on.
SnapshotDoc parsed(const fs::path& file) {
  SnapshotDoc doc;
  EXPECT_TRUE(doc.parse_file(file)) << file;
  return doc;
}

// The whole answer of a comparison, texts of every path of both sides included.
struct Outcome {
  Json answer;
  // One "path=hash=content" entry per path of each side, so equal outcomes also mean equal texts.
  std::vector<std::string> texts;
  bool operator==(const Outcome&) const = default;
};

template <class Snapshot>
Outcome outcome(const Snapshot& before, const Snapshot& after) {
  Outcome out;
  // Fixed names keep answers from different loaders equal, whatever the snapshots' real
  // identifiers are.
  LastTwo names;
  names.before_id = "before";
  names.after_id = "after";
  out.answer = comparison_json(names, compare_snapshots(before, after));
  for (const Snapshot* side : {&before, &after}) {
    for (const std::string& path : side->paths()) out.texts.push_back(path + "=" + side->hash(path) + "=" + side->content(path));
  }
  return out;
}

Outcome full_scan(const fs::path& before, const fs::path& after) { return outcome(parsed(before), parsed(after)); }

Outcome through_index(const fs::path& tracking, const fs::path& before, const fs::path& after,
                      const IndexPolicy& policy = {}) {
  return outcome(load_indexed_snapshot(tracking, before.stem().string(), policy),
                 load_indexed_snapshot(tracking, after.stem().string(), policy));
}

const std::string kFifty = numbered(1, 50);

// Before and after of every kind of change a comparison tells apart.
const std::vector<std::pair<std::string, std::string>> kBefore = {
    {"source/same.txt", "same\n"},
    {"source/gone.txt", "removed later\n"},
    {"source/fifty.txt", kFifty},
    {"source/size.txt", "abcd\n"},                                 // same size, other text
    {"source/crlf.txt", "a\nb\n"},                                 // only the line ends change
    {"source/odd.txt", std::string("nul\0bell\x07 tab\t \"q\" \\ \xc3\xa9 \xf0\x9f\x98\x80\n", 29)},
    {"source/empty.txt", ""},
    {"source/caf\xc3\xa9/\xe2\x98\x83.md", "snow\n"},               // non-ASCII path
};
// Compared with kBefore, gone.txt is removed, five texts change, and two paths differing only in
// case are added; "source/Added.js" sorts first because upper-case letters come before lower-case
// ones in byte order.
const std::vector<std::pair<std::string, std::string>> kAfter = {
    {"source/same.txt", "same\n"},
    {"source/fifty.txt", numbered(1, 20) + "inserted\n" + numbered(21, 50)},
    {"source/size.txt", "abce\n"},
    {"source/crlf.txt", "a\r\nb\r\n"},
    {"source/odd.txt", std::string("nul\0bell\x07 tab\t \"Q\" \\ \xc3\xa9 \xf0\x9f\x98\x81\n", 29)},
    {"source/empty.txt", "now filled\n"},
    {"source/caf\xc3\xa9/\xe2\x98\x83.md", "snow\n"},
    {"source/added.js", "let a = 1;\n"},
    {"source/Added.js", "upper case sorts first\n"},
};

TEST(SnapshotIndex, WrittenWithEverySnapshotAndAnswersAsTheFullScan) {
  // Both ways of writing non-ASCII are tried, since escaping changes the lengths and so the
  // offsets in the rows.
  for (const bool ascii : {false, true}) {
    SCOPED_TRACE(ascii ? "non-ASCII escaped" : "non-ASCII as is");
    TempDir dir;
    const fs::path before = written(dir.path(), "a", "2025-01-01T00:00:00", kBefore, ascii);
    const fs::path after = written(dir.path(), "b", "2025-01-02T00:00:00", kAfter, ascii);
    ASSERT_TRUE(fs::exists(index_file_of(before)));
    ASSERT_TRUE(fs::exists(index_file_of(after)));
    const Outcome expected = full_scan(before, after);
    EXPECT_EQ(expected.answer["added"], Json::array({"source/Added.js", "source/added.js"}));
    EXPECT_EQ(expected.answer["removed"], Json::array({"source/gone.txt"}));
    EXPECT_EQ(expected.answer["modified"],
              Json::array({"source/crlf.txt", "source/empty.txt", "source/fifty.txt", "source/odd.txt", "source/size.txt"}));
    // The policy trusts indexes without writing any, so the answer can only come from the indexes
    // that write_new_snapshot left.
    EXPECT_EQ(through_index(dir.path(), before, after, {true, false}), expected);
    // The rows written beside the snapshot are the rows a full parse finds.
    const SnapshotIndex index = *read_index(after, *file_identity(after));
    EXPECT_EQ(index.rows, parsed(after).rows());
    EXPECT_EQ(index.files_count, kAfter.size());
  }
}

// Snapshot files made by hand or by older writers: hashes that are not strings, entries
// without content or with content that is not a string, repeated paths.
TEST(SnapshotIndex, HandMadeSnapshotsAnswerAsTheFullScan) {
  TempDir dir;
  // Put by hand, so neither file has an index yet.
  const fs::path before = TmEnv::put(dir.path(), "one.json", R"({"id": "one", "timestamp": "2025-01-01", "files": {
      "a": {"hash": 1, "content": "x"}, "b": {"content": "no hash"}, "c": {"hash": "h"},
      "d": {"hash": "h", "content": 5}, "e": {"hash": "1", "content": "first"}, "e": {"hash": "2", "content": "last"},
      "f": "not an entry", "g": {"hash": "same", "content": "same"}}})");
  const fs::path after = TmEnv::put(dir.path(), "two.json", R"({"id": "two", "timestamp": "2025-01-02", "files": {
      "a": {"hash": "1", "content": "x"}, "b": {"content": "other"}, "c": {"hash": "h", "content": "now"},
      "d": {"hash": "i", "content": "text"}, "e": {"hash": "2", "content": "last"}, "f": {"hash": "x"},
      "g": {"content": "same", "hash": "same", "content": null}}})");
  const Outcome expected = full_scan(before, after);
  EXPECT_EQ(expected.answer["modified"], Json::array({"a", "d", "f"}));
  // The default policy parses both files in full and writes their indexes, which the last check
  // then reads back without writing.
  EXPECT_EQ(through_index(dir.path(), before, after), expected) << "index made by parsing";
  ASSERT_TRUE(fs::exists(index_file_of(before)));
  // Seven names, with "e" written twice, make eight members.
  EXPECT_EQ(read_index(before, *file_identity(before))->files_count, 8u) << "a repeated path counts twice";
  EXPECT_EQ(through_index(dir.path(), before, after, {true, false}), expected) << "index read back";
}

TEST(SnapshotIndex, MissingStaleOrDamagedIndexesAreRebuiltFromTheSnapshot) {
  TempDir dir;
  const fs::path t = dir.path();
  const fs::path before = written(t, "a", "2025-01-01T00:00:00", kBefore);
  const fs::path after = written(t, "b", "2025-01-02T00:00:00", kAfter);
  const Outcome expected = full_scan(before, after);
  const std::string good = TmEnv::read(index_file_of(after));
  // Loads the last two snapshots under with_index_fallback; may_write false stands for a GET, true
  // for a POST.
  const auto compared = [&](bool may_write) {
    return with_index_fallback(may_write, [&](const IndexPolicy& policy) {
      const LastTwo last = load_last_two(t, policy);
      EXPECT_EQ(last.after_id, after.stem().string());
      return outcome(last.before, last.after);
    });
  };

  // A damaged index of the same identity: rows pointing a few bytes off, or cut short.
  SnapshotIndex shifted = *parse_index(good);
  // Rows of zero length keep offset 0, since parse_rows refuses a zero length with a non-zero
  // offset; so the index still parses, and the damage shows only against the snapshot's bytes.
  for (SnapshotRow& row : shifted.rows) row.offset += row.length ? 3 : 0;
  std::string flipped = good;
  // Position 7 is the "f" of "fifty"; "source/Fifty.txt" then sorts before the preceding
  // "source/empty.txt", so parse_rows refuses the order.
  flipped[flipped.find("source/fifty.txt") + 7] = 'F';  // rows out of order
  const std::vector<std::pair<std::string, std::string>> damaged = {
      {"missing", ""},
      {"cut short", good.substr(0, good.size() / 2)},
      {"without its end", good.substr(0, good.size() - 4)},
      {"rows out of order", flipped},
      {"garbage", std::string("\0\xff not an index", 15)},
      {"offsets off", index_text(shifted)},
  };
  for (const auto& [what, text] : damaged) {
    SCOPED_TRACE(what);
    // An empty text means the index is deleted rather than written.
    if (text.empty()) fs::remove(index_file_of(after));
    else TmEnv::put(t, index_file_of(after).filename().string(), text);
    EXPECT_EQ(compared(false), expected) << "a GET reads the snapshot in full";
    EXPECT_EQ(TmEnv::read(index_file_of(after)), text) << "and writes nothing";
    EXPECT_EQ(compared(true), expected);
    EXPECT_EQ(TmEnv::read(index_file_of(after)), good) << "a POST writes the index afresh";
  }
  // The snapshot file replaced by another text of the same identifier: the old index no
  // longer matches its identity.
  core::write_text_file(after, snapshot_text({after.stem().string(), "2025-01-02T00:00:00", "b", {}},
                                             {tracked_file("source/fifty.txt", "replaced\n")}));
  const Outcome replaced = full_scan(before, after);
  EXPECT_EQ(replaced.answer["modified"], Json::array({"source/fifty.txt"}));
  EXPECT_EQ(compared(true), replaced);
  EXPECT_EQ(read_index(after, *file_identity(after))->rows, parsed(after).rows());
}

TEST(SnapshotIndex, ListingTakesTheHeadsAndNeverShowsAnIndex) {
  TmEnv env;
  const fs::path t = env.tracking("site");
  fs::create_directories(t);
  const fs::path a = written(t, "a", "2025-01-01T00:00:00", kBefore);
  const fs::path b = written(t, "b", "2025-01-02T00:00:00", kAfter);
  TmEnv::snapshot(t, "plain", "2025-01-03", {{"source/x", "1"}});  // no index yet
  TmEnv::put(t, "REPORT_x.json", "{}");
  TmEnv::put(t, "odd.json", R"({"id": 7, "files": {"a": {}}})");
  TmEnv::put(t, "broken.json", "{");

  // Neither trusting nor writing indexes, so every file is read in full; this listing is the
  // reference.
  const Json full = _tm_list_snapshots(t, {false, false});
  EXPECT_EQ(full.size(), 4u) << full.dump();
  EXPECT_EQ(_tm_list_snapshots(t), full) << "read-only listing";
  EXPECT_FALSE(fs::exists(index_file_of(t / "plain.json")));
  // Trusting and writing: plain.json and odd.json, parsed without an index, get one, while
  // broken.json, which does not parse, gets none.
  EXPECT_EQ(_tm_list_snapshots(t, {true, true}), full) << "listing that indexes the files it parses";
  EXPECT_TRUE(fs::exists(index_file_of(t / "plain.json")));
  EXPECT_TRUE(fs::exists(index_file_of(t / "odd.json")));
  EXPECT_FALSE(fs::exists(index_file_of(t / "broken.json")));
  EXPECT_EQ(_tm_list_snapshots(t), full) << "listing from the indexes alone";

  // An index goes with its snapshot, whether deleted, pruned or removed by hand.
  delete_snapshot(t, a.stem().string());
  EXPECT_FALSE(fs::exists(index_file_of(a)));
  // prune_snapshots returns b's identifier here, and b's index must be gone with it while
  // plain.json's stays.
  EXPECT_EQ(prune_snapshots(t, 1), (std::vector<std::string>{b.stem().string()}));
  EXPECT_FALSE(fs::exists(index_file_of(b)));
  EXPECT_TRUE(fs::exists(index_file_of(t / "plain.json")));
  fs::remove(t / "odd.json");
  // odd.json was removed by hand; writing a new snapshot runs remove_orphan_indexes over the
  // directory.
  written(t, "c", "2025-01-04T00:00:00", {});
  EXPECT_FALSE(fs::exists(index_file_of(t / "odd.json"))) << "an orphan index is swept by the next snapshot";
  EXPECT_TRUE(fs::exists(index_file_of(t / "plain.json")));
  EXPECT_EQ(indexed_stem(".x.json.index"), "x.json");
  EXPECT_EQ(indexed_stem("x.index"), std::nullopt);
  EXPECT_EQ(indexed_stem(".index"), std::nullopt);
}

// Many changed files are counted on two threads: the answer keeps its order, and a stale
// row met by the helper thread sends the comparison back to the whole files all the same.
TEST(SnapshotIndex, ManyChangedFilesAnswerAsTheFullScan) {
  TempDir dir;
  std::vector<std::pair<std::string, std::string>> old_files, new_files;
  // Every third file is left as it was, and the other 40 get a shifted, longer text, so 40 of the
  // 60 are modified.
  for (int i = 0; i < 60; ++i) {
    const std::string path = "source/f" + std::to_string(i) + ".txt";
    old_files.emplace_back(path, numbered(1, 30 + i));
    new_files.emplace_back(path, i % 3 == 0 ? numbered(1, 30 + i) : numbered(2, 31 + i + i % 5));
  }
  const fs::path before = written(dir.path(), "a", "2025-01-01T00:00:00", old_files);
  const fs::path after = written(dir.path(), "b", "2025-01-02T00:00:00", new_files);
  const Outcome expected = full_scan(before, after);
  ASSERT_EQ(expected.answer["modified"].size(), 40u);
  EXPECT_EQ(through_index(dir.path(), before, after, {true, false}), expected);

  SnapshotIndex damaged = *read_index(after, *file_identity(after));
  // "source/f8.txt": modified, and near the end of the path order, so in the helper's half.
  ASSERT_EQ(damaged.rows[damaged.rows.size() - 2].path, "source/f8.txt");
  // One byte off with a non-zero length still parses; only reading the content shows the damage.
  damaged.rows[damaged.rows.size() - 2].offset += 1;
  write_index(after, damaged);
  const auto compared = [&](const IndexPolicy& policy) {
    const LastTwo last = load_last_two(dir.path(), policy);
    return comparison_json(last, compare_snapshots(last.before, last.after));
  };
  // Trusting the indexes without the fallback throws once the bad row is read.
  EXPECT_THROW(compared({true, false}), StaleSnapshotIndex);
  // The fallback reruns with use_existing false, reading the files in full and, since it may
  // write, rewriting the index checked below.
  Json answer = with_index_fallback(true, compared);
  EXPECT_EQ(answer["modified_details"], expected.answer["modified_details"]);
  EXPECT_EQ(read_index(after, *file_identity(after))->rows, parsed(after).rows());
}

// The bytes an index points at are taken as a text only when they are one whole JSON
// string, as a full parse would accept it.
TEST(SnapshotIndex, IndexedBytesMustBeExactlyOneString) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {R"("abc")", "abc"},
      {R"("")", ""},
      {R"("a\nb \"q\" \u00e9\ud83d\ude00")", "a\nb \"q\" \xc3\xa9\xf0\x9f\x98\x80"},
      {R"("a", "b")", std::nullopt},  // two strings: a quote inside
      {R"("a" "b")", std::nullopt},
      {"\"a\tb\"", std::nullopt},    // a raw control character
      {R"("\x")", std::nullopt},
      {R"("\udc00")", std::nullopt},
      {R"("\ud800")", std::nullopt},
      {"\"\xff\"", std::nullopt},
      {R"("abc)", std::nullopt},
      {R"(abc")", std::nullopt},
      {R"(")", std::nullopt},
      {"12", std::nullopt},
  };
  for (const auto& [bytes, text] : cases) {
    SCOPED_TRACE(bytes);
    // The token sits in a buffer padded with SIMDJSON_PADDING zero bytes; the view covers just the
    // token, and the second argument marks the end of the padded buffer.
    const std::string buffer = bytes + std::string(simdjson::SIMDJSON_PADDING, '\0');
    // Compared only when decoding succeeds.
    std::string out = "unchanged";
    const bool ok = decode_unchecked_token(std::string_view(buffer.data(), bytes.size()), buffer.data() + buffer.size(), out);
    EXPECT_EQ(ok, text.has_value());
    if (text) {
      EXPECT_EQ(out, *text);
    }
  }
}

TEST(SnapshotIndex, EveryShorterTextIsRefused) {
  TempDir dir;
  const fs::path file = written(dir.path(), "a", "2025-01-01T00:00:00", {{"source/x.txt", "x"}, {"source/y", "y\n"}});
  const std::string text = TmEnv::read(index_file_of(file));
  ASSERT_TRUE(parse_index(text));
  // Written back, the parsed index gives the same text byte for byte.
  EXPECT_EQ(index_text(*parse_index(text)), text);
  // Every proper prefix, down to the empty text, is refused, and so is the text with one extra
  // byte.
  for (std::size_t size = 0; size < text.size(); ++size) EXPECT_FALSE(parse_index(text.substr(0, size))) << size;
  EXPECT_FALSE(parse_index(text + "x"));
}

}  // namespace
}  // namespace orvex::timemachine
