/*
 * Table-driven tests of the listing parsers. One table checks single MLSD and LIST lines against
 * the exact RemoteFile expected, or against nothing. The other feeds whole answers to read_listing
 * and checks three things: whether the listing stays listed, how many files it kept, and that an
 * error is set exactly when it is not listed.
 */
#include "publish/remote_listing.h"

#include <gtest/gtest.h>

namespace orvex::publish {
namespace {

struct Line {
  std::string text;
  bool mlsd;
  std::optional<RemoteFile> expected;
};

// All four fields are compared, so the rebuilt time text is checked too. For example, "Jan 01
// 2023" must come back as "Jan 01 2023", joined by single spaces.
bool operator==(const RemoteFile& a, const RemoteFile& b) {
  return a.name == b.name && a.is_dir == b.is_dir && a.size == b.size && a.mtime == b.mtime;
}

// The cases show that MLSD fact names and types are matched without case, that runs of spaces
// inside names survive, that an MLSD file without a size is dropped, and that a Unix line's
// directory size is kept while a Windows <DIR> line gets 0.
TEST(RemoteListing, ReadsMlsdAndBothListForms) {
  const std::vector<Line> lines = {
      {"type=file;size=1234;modify=20240101120000;perm=adfrw; index.html", true,
       RemoteFile{"index.html", false, 1234, "20240101120000"}},
      {"Type=File;Size=7;Modify=20240101120000.123; a name with  spaces.txt", true,
       RemoteFile{"a name with  spaces.txt", false, 7, "20240101120000.123"}},
      {"type=dir;modify=20240101120000; css", true, RemoteFile{"css", true, 0, "20240101120000"}},
      {"type=cdir;modify=20240101120000; .", true, std::nullopt},
      {"type=pdir;modify=20240101120000; ..", true, std::nullopt},
      {"type=OS.unix=symlink;size=4; link", true, std::nullopt},
      {"type=file;modify=20240101120000; no-size", true, std::nullopt},
      {"garbage", true, std::nullopt},
      {"-rw-r--r--   1 owner group      1234 Jan 01 12:00 index.html", false,
       RemoteFile{"index.html", false, 1234, "Jan 01 12:00"}},
      {"-rw-r--r--   1 owner group         5 Jan 01  2023 two  spaces", false,
       RemoteFile{"two  spaces", false, 5, "Jan 01 2023"}},
      {"drwxr-xr-x   2 owner group      4096 Jan 01 12:00 css", false, RemoteFile{"css", true, 4096, "Jan 01 12:00"}},
      {"drwxr-xr-x   2 owner group      4096 Jan 01 12:00 ..", false, std::nullopt},
      {"lrwxrwxrwx   1 owner group         4 Jan 01 12:00 link -> x", false, std::nullopt},
      {"total 12", false, std::nullopt},
      {"01-01-24  12:00PM       <DIR>          images", false, RemoteFile{"images", true, 0, "01-01-24 12:00PM"}},
      {"01-01-24  12:00PM                 1234 page one.html", false,
       RemoteFile{"page one.html", false, 1234, "01-01-24 12:00PM"}},
  };
  for (const Line& line : lines) {
    const auto parsed = line.mlsd ? parse_mlsd_line(line.text) : parse_list_line(line.text);
    // ASSERT rather than EXPECT, so a mismatch stops before *line.expected is dereferenced on an
    // empty optional.
    ASSERT_EQ(parsed.has_value(), line.expected.has_value()) << line.text;
    if (parsed) {
      EXPECT_TRUE(*parsed == *line.expected) << line.text << " -> " << parsed->name << "|" << parsed->size << "|"
                                             << parsed->mtime;
    }
  }
}

TEST(RemoteListing, AWholeAnswerWithCrLf) {
  // The cdir line is dropped and each trailing CR is stripped, which leaves exactly "a" and the
  // folder "b".
  const auto files = parse_listing("type=cdir; .\r\ntype=file;size=1; a\r\ntype=dir; b\r\n", true);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "a");
  EXPECT_TRUE(files[1].is_dir);
}

// A listing proves a name absent only when every line of it was read: a line of a form
// not known here might be the very file.
TEST(RemoteListing, ALineOfUnknownFormMakesTheListingFailed) {
  struct Case {
    std::string text;
    bool mlsd;
    bool listed;
    std::size_t files;
  };
  // A known but skipped line (cdir, pdir, a symlink, "total", a "." entry) leaves the listing
  // listed. An unreadable line fails it but keeps the files read before it: "something else" after
  // "a" gives failed with one file. A non-numeric size or a line of another listing form fails
  // with no files.
  const std::vector<Case> cases = {
      {"type=cdir; .\r\ntype=pdir; ..\r\ntype=file;size=1; a\r\ntype=OS.unix=symlink; l\r\n", true, true, 1},
      {"", true, true, 0},
      {"type=file;size=1; a\r\nsomething else\r\n", true, false, 1},
      {"type=file;modify=20240101120000; no-size\r\n", true, false, 0},
      {"size=3; no-type\r\n", true, false, 0},
      {"total 8\r\ndrwxr-xr-x 2 o g 4096 Jan 01 12:00 .\r\n-rw-r--r-- 1 o g 5 Jan 01 12:00 a\r\n"
       "lrwxrwxrwx 1 o g 4 Jan 01 12:00 l -> a\r\n",
       false, true, 1},
      {"01-01-24  12:00PM       <DIR>          .\r\n01-01-24  12:00PM  12 b\r\n", false, true, 1},
      {"-rw-r--r-- 1 o g 5 Jan 01 12:00 a\r\nindex.html\r\n", false, false, 1},
      {"-rw-r--r-- 1 o g many Jan 01 12:00 odd-size\r\n", false, false, 0},
      {"+i8388621.48594,m825718503,r,s280,\tindex.html\r\n", false, false, 0},
  };
  for (const Case& c : cases) {
    const RemoteListing listing = read_listing(c.text, c.mlsd);
    EXPECT_EQ(listing.listed(), c.listed) << c.text;
    EXPECT_EQ(listing.files.size(), c.files) << c.text;
    // The error text is set exactly when the listing is not listed.
    EXPECT_EQ(listing.error.empty(), c.listed) << c.text;
  }
}

}  // namespace
}  // namespace orvex::publish
