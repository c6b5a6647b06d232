/*
 * Tests run the file-tree helpers against real files under a temporary folder. They cover merging
 * over existing files and links, sizing trees that contain links, unreadable folders and a linked
 * root, the table of plain names, and resolving paths that try to leave the root through ".." or
 * links. Each fixture test builds its own files under dir_.
 */
#include "core/fs_util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/server_fixture.h"

namespace orvex::core {
namespace {

using orvex::testing::TempDir;

// The parent folders are created first, so a test can name a path of any depth in one call.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class FsUtilTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(FsUtilTest, MergeCopyTreeMergesFoldersAndReplacesFiles) {
  const fs::path from = dir_.path() / "from", to = dir_.path() / "to";
  write(from / "index.html", "new index");
  write(from / "css/site.css", "body{}");
  write(from / "deep/a/b/c.txt", "c");
  // The link's target is relative, and the test checks that exactly the text "index.html" is
  // copied, not a resolved path.
  fs::create_symlink("index.html", from / "link.html");
  write(to / "index.html", "old index");
  write(to / "css/keep.css", "kept");
  write(to / "only-here.txt", "kept too");
  write(dir_.path() / "outside.txt", "must not change");
  // In `to` this name is a link pointing outside the tree, while `from` holds a regular file of
  // the same name. The copy must replace the link, leaving outside.txt untouched.
  fs::create_symlink(dir_.path() / "outside.txt", to / "deep_link");
  write(from / "deep_link", "replaces the link");

  merge_copy_tree(from, to);

  EXPECT_EQ(read(to / "index.html"), "new index");
  EXPECT_EQ(read(to / "css/site.css"), "body{}");
  EXPECT_EQ(read(to / "css/keep.css"), "kept");
  EXPECT_EQ(read(to / "only-here.txt"), "kept too");
  EXPECT_EQ(read(to / "deep/a/b/c.txt"), "c");
  ASSERT_TRUE(fs::is_symlink(to / "link.html"));
  EXPECT_EQ(fs::read_symlink(to / "link.html"), "index.html");
  EXPECT_FALSE(fs::is_symlink(to / "deep_link"));  // the link was replaced, not written through
  EXPECT_EQ(read(to / "deep_link"), "replaces the link");
  EXPECT_EQ(read(dir_.path() / "outside.txt"), "must not change");
  // The modification time is carried over from the source file.
  EXPECT_EQ(fs::last_write_time(to / "css/site.css"), fs::last_write_time(from / "css/site.css"));
}

TEST_F(FsUtilTest, MergeCopyTreeCreatesTheTargetAndRejectsAMissingSource) {
  write(dir_.path() / "src/a.txt", "a");
  // The parent folder "new" does not exist yet, so it must be created along the way.
  merge_copy_tree(dir_.path() / "src", dir_.path() / "new/target");
  EXPECT_EQ(read(dir_.path() / "new/target/a.txt"), "a");
  // A missing source is refused with a filesystem_error rather than copied as nothing.
  EXPECT_THROW(merge_copy_tree(dir_.path() / "absent", dir_.path() / "t2"), fs::filesystem_error);
}

TEST_F(FsUtilTest, TreeSizeCountsRegularFilesOnly) {
  write(dir_.path() / "a.txt", std::string(1000, 'a'));
  write(dir_.path() / "sub/b.bin", std::string(2345, 'b'));
  write(dir_.path() / "sub/deeper/empty", "");
  write(dir_.path() / "sub/deeper/c", std::string(7, 'c'));
  write(dir_.path() / "elsewhere/big", std::string(100000, 'x'));
  // Links under sub are neither followed nor counted, so sub sums to 2345 + 7, and the empty file
  // adds 0. The whole tree counts big once through elsewhere, not again through the links: 103352.
  fs::create_symlink(dir_.path() / "elsewhere", dir_.path() / "sub/dirlink");        // not followed
  fs::create_symlink(dir_.path() / "elsewhere/big", dir_.path() / "sub/filelink");   // not counted
  EXPECT_EQ(tree_size(dir_.path() / "sub"), 2345u + 7u);
  EXPECT_EQ(tree_size(dir_.path()), 1000u + 2345u + 7u + 100000u);
  EXPECT_EQ(tree_size(dir_.path() / "missing"), 0u);
  // A regular file as root gives 0, because opening it as a folder fails.
  EXPECT_EQ(tree_size(dir_.path() / "a.txt"), 0u);
  fs::create_symlink(dir_.path() / "sub", dir_.path() / "rootlink");
  // Only the root is opened without refusing links, so a linked root is still sized.
  EXPECT_EQ(tree_size(dir_.path() / "rootlink"), 2345u + 7u);  // the root itself may be a link
}

TEST_F(FsUtilTest, TreeSizeSkipsUnreadableFolders) {
  // Permission checks do not stop root, so the test would see both folders.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  write(dir_.path() / "open/a", "12345");
  write(dir_.path() / "closed/b", "123");
  // The unreadable folder is skipped, so only open/a's 5 bytes count and not closed/b's 3.
  fs::permissions(dir_.path() / "closed", fs::perms::none);
  EXPECT_EQ(tree_size(dir_.path()), 5u);
  // Access is restored so the folder's contents can be removed afterwards. EXPECT rather than
  // ASSERT above means this line still runs when the count is wrong.
  fs::permissions(dir_.path() / "closed", fs::perms::owner_all);
}

TEST(IsPlainNameTest, Table) {
  // 200 bytes is kMaxPlainNameBytes, the longest accepted, and 201 is refused. "..x" passes
  // because only exact "." and ".." are refused. The embedded NUL needs the three-argument string
  // constructor, since a literal would end at it. Names whose bytes are not UTF-8 text, or that
  // cut a sequence short, are refused.
  const std::pair<std::string, bool> cases[] = {
      {"my-site", true}, {"a_b.c", true}, {"..x", true}, {"caf\xC3\xA9", true},
      {"", false}, {".", false}, {"..", false}, {"a/b", false}, {"/abs", false},
      {"a\\b", false}, {std::string("a\0b", 3), false},
      {"\xff\xfe", false}, {"caf\xC3", false}, {std::string(200, 'n'), true}, {std::string(201, 'n'), false},
  };
  for (const auto& [name, plain] : cases) EXPECT_EQ(is_plain_name(name), plain) << name;
}

TEST_F(FsUtilTest, ResolveInsideTable) {
  const fs::path root = dir_.path() / "root";
  write(root / "site/index.html", "x");
  fs::create_directories(dir_.path() / "rootx");
  write(dir_.path() / "secret.txt", "s");
  fs::create_symlink(dir_.path() / "secret.txt", root / "escape");
  fs::create_symlink(root / "site", root / "inner_link");
  // Expectations use the canonical root because resolve_inside returns resolved forms, and the
  // temporary folder's own path may pass through links.
  const fs::path canon = fs::canonical(root);
  // A relative path whose normal form starts with ".." is refused before the disk is consulted,
  // even when it would come back into the root. "nothere/../escape" normalises to "escape" first,
  // so the link is followed and found to lead out.
  const struct {
    std::string relative;
    std::optional<fs::path> expected;
  } cases[] = {
      {"site/index.html", canon / "site/index.html"},
      {"site/../site/./index.html", canon / "site/index.html"},
      {"", canon},
      {".", canon},
      {"new/file.txt", canon / "new/file.txt"},  // need not exist
      {"..", std::nullopt},
      {"../secret.txt", std::nullopt},
      {"site/../../secret.txt", std::nullopt},
      {"../rootx/file", std::nullopt},             // a sibling sharing the prefix is outside
      {"escape", std::nullopt},                    // a link pointing out
      {"inner_link/index.html", canon / "site/index.html"},
      // ".." over a missing name must not stop the links after it from being followed
      {"nothere/../escape", std::nullopt},
      {"nothere/../inner_link/index.html", canon / "site/index.html"},
      {"../nothere/../root/escape", std::nullopt},
      {"../root/site/index.html", std::nullopt},  // leaves the root on the way
      {(dir_.path() / "secret.txt").string(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_inside(root, c.relative), c.expected) << c.relative;
  // A trailing separator on the root still gives the same result.
  EXPECT_EQ(resolve_inside(root.string() + "/", "site"), canon / "site");
}

TEST_F(FsUtilTest, IsEmptyDir) {
  fs::create_directory(dir_.path() / "empty");
  write(dir_.path() / "full/.hidden", "");
  EXPECT_TRUE(is_empty_dir(dir_.path() / "empty"));
  EXPECT_FALSE(is_empty_dir(dir_.path() / "full"));
  EXPECT_FALSE(is_empty_dir(dir_.path() / "full/.hidden"));
  EXPECT_FALSE(is_empty_dir(dir_.path() / "missing"));
}

}  // namespace
}  // namespace orvex::core
