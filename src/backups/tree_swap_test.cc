/*
 * Tests folder replacement and the keep rules on temporary folders: a plain replace, recovery from
 * each cut-off point, and what each project rule keeps. Trees are written and read back as maps
 * from relative path to text through put and read_tree.
 */
#include "backups/tree_swap.h"

#include <gtest/gtest.h>

#include "backups/backup_test_support.h"
#include "backups/kept_entries.h"

namespace orvex::backups {
namespace {

// Keeps the top-level "keep" entry and anything named "*.kept".
bool keep_marked(const fs::path&, const std::string& relative) {
  // "keep" matches only at the top, while the suffix test also matches deeper entries such as
  // "deep/secret.kept".
  return relative == "keep" || relative.ends_with(".kept");
}

class TreeSwapTest : public ::testing::Test {
 protected:
  fs::path dir() const { return temp_.path(); }
  fs::path target() const { return dir() / "tree"; }
  // The fixed stamp fits the name shape that recovery looks for.
  fs::path beside(const std::string& purpose) const { return dir() / (".tree." + purpose + "-20240501_120000"); }
  testing::TempDir temp_;
};

TEST_F(TreeSwapTest, ReplacingKeepsWhatTheRuleNamesAndDropsTheRest) {
  put(target() / "page.html", "old page");
  put(target() / "gone.txt", "not in the new tree");
  put(target() / "keep" / "HEAD", "kept folder");
  put(target() / "deep" / "secret.kept", "kept file");
  put(target() / "deep" / "other.txt", "dropped");
  put(beside("restoring") / "page.html", "new page");
  put(beside("restoring") / "deep" / "new.txt", "new");
  // gone.txt and deep/other.txt must go, the kept entries must move in beside the new ones, and
  // the staged tree must be used up.
  replace_tree(beside("restoring"), target(), keep_marked);
  EXPECT_EQ(read_tree(target()), (Tree{{"deep/new.txt", "new"},
                                       {"deep/secret.kept", "kept file"},
                                       {"keep/HEAD", "kept folder"},
                                       {"page.html", "new page"}}));
  // Only the target itself may remain in the folder: no staging or old tree.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir()), fs::directory_iterator()), 1) << "nothing left beside";
}

TEST_F(TreeSwapTest, StartUpFinishesOrUndoesEachCutOffStep) {
  struct Case {
    const char* cut_off;
    Tree target, staged, old;  // what stood before start-up ("" target: missing)
    Tree expected;
  } cases[] = {
      {"while building the new tree", {{"a", "current"}, {"keep", "k"}}, {{"a", "half"}}, {},
       {{"a", "current"}, {"keep", "k"}}},
      {"after moving the target aside", {}, {{"a", "new"}}, {{"a", "current"}, {"keep", "k"}},
       {{"a", "current"}, {"keep", "k"}}},
      {"after moving the new tree in", {{"a", "new"}}, {}, {{"a", "current"}, {"keep", "k"}, {"d/x.kept", "x"}},
       {{"a", "new"}, {"d/x.kept", "x"}, {"keep", "k"}}},
      {"while removing the old tree", {{"a", "new"}, {"keep", "k"}}, {}, {{"b", "half removed"}},
       {{"a", "new"}, {"keep", "k"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cut_off);
    fs::remove_all(dir() / "x");
    // An empty Tree leaves its folder missing, because each place is cleared before it is filled.
    for (const auto& [tree, where] : {std::pair{&c.target, target()}, {&c.staged, beside("restoring")},
                                      {&c.old, beside("old")}}) {
      fs::remove_all(where);
      for (const auto& [name, text] : *tree) put(where / name, text);
    }
    // Its stamp does not fit the shape, so recovery must leave it alone.
    put(dir() / ".tree.notes-2024" / "f", "not a leftover");
    EXPECT_GT(recover_replacement(target(), keep_marked), 0);
    EXPECT_EQ(read_tree(target()), c.expected);
    EXPECT_FALSE(fs::exists(beside("restoring")));
    EXPECT_FALSE(fs::exists(beside("old")));
    EXPECT_TRUE(fs::exists(dir() / ".tree.notes-2024" / "f"));
    // A second run finds nothing, so recovery settles in one pass.
    EXPECT_EQ(recover_replacement(target(), keep_marked), 0) << "nothing left to do";
  }
}

TEST(KeptEntries, EachReplacedTreeKeepsWhatItsCopiesLeaveOut) {
  testing::TempDir temp;
  const fs::path data = temp.path() / "data";
  const fs::path root = temp.path() / "tree";
  fs::create_directories(root);
  // An absolute link leaving the tree must be kept by every rule; the relative in_link below stays
  // inside and is kept by none.
  fs::create_symlink("/etc/hostname", root / "out_link");
  put(root / "inside.txt", "x");
  fs::create_symlink("inside.txt", root / "in_link");
  // The data folder is never created; the rules are asked only about relative names and the links
  // under root.
  const KeepRule source = restored_source_rule(data, "app"), trip = restored_trip_rule(data, "site"),
                 src = synced_source_rule(data, "site", "src"), dist = synced_source_rule(data, "site", "dist");
  struct Case {
    const char* relative;
    bool source, trip, src, dist;
  } cases[] = {
      {".git", true, false, false, false},
      {".gitignore", true, false, false, false},
      {"dist", true, false, false, false},
      {"node_modules", true, false, false, false},
      {"src/dist.js", false, false, false, false},
      {"app.js", false, false, false, false},
      {"upload-to-live", false, false, false, true},
      {"css/upload-to-live", false, false, false, false},
      {"admin-panels.html", false, true, false, false},
      {"site-2024-05-01_v2.0.zip", false, true, true, true},
      {"orvex_blotter.json", true, true, true, true},
      {"keys/id_rsa", true, true, true, true},
      {"out_link", true, true, true, true},
      {"in_link", false, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(source(root, c.relative), c.source) << c.relative;
    EXPECT_EQ(trip(root, c.relative), c.trip) << c.relative;
    EXPECT_EQ(src(root, c.relative), c.src) << c.relative;
    EXPECT_EQ(dist(root, c.relative), c.dist) << c.relative;
  }
}

}  // namespace
}  // namespace orvex::backups
