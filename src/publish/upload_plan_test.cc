#include "publish/upload_plan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/server_fixture.h"

namespace orvex::publish {
namespace {

TEST(UploadPlan, ManifestMarksUnchangedFilesAndQuietFolders) {
  orvex::testing::TempDir temp;
  const fs::path site = temp.path() / "site";
  for (const char* file : {"a/one.css", "a/two.css", "b/three.js", ".env", "c/.hidden"}) {
    core::write_text_file(site / file, std::string("text of ") + file);
  }
  const UploadPlan full = make_upload_plan(site, temp.path() / "project", {});
  std::vector<std::string> all = planned_files(full);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::string>{"a/one.css", "a/two.css", "b/three.js"}));

  ManifestFiles manifest;
  for (const char* file : {"a/one.css", "a/two.css", "b/three.js"}) {
    manifest[file] = ManifestRecord{fs::file_size(site / file), file_sha256(site / file)};
  }
  core::write_text_file(site / "b" / "three.js", "changed, same folder");
  manifest["a/two.css"].sha256 = std::string(64, '0');  // same size, other content

  const UploadPlan plan = make_upload_plan(site, temp.path() / "project", {}, &manifest);
  std::vector<std::string> changed = planned_files(plan);
  std::sort(changed.begin(), changed.end());
  EXPECT_EQ(changed, (std::vector<std::string>{"a/two.css", "b/three.js"}));
  EXPECT_EQ(plan.files_to_upload, 2);
  EXPECT_EQ(plan.files_unchanged, 1);
  for (const PlanEntry& entry : plan.entries) {
    // c holds only a skipped dot file: not "published before", so it is still made.
    EXPECT_FALSE(entry.nothing_to_send()) << entry.name;
  }
  manifest["a/two.css"].sha256 = file_sha256(site / "a" / "two.css");
  const UploadPlan later = make_upload_plan(site, temp.path() / "project", {}, &manifest);
  for (const PlanEntry& entry : later.entries) {
    EXPECT_EQ(entry.nothing_to_send(), entry.name == "a") << entry.name;
  }
}

// A recorded modification and change time that still match spare reading the file; any
// other time falls back to the hash, so a touched but equal file stays unchanged and an
// edit that kept size and modification time (only the change time moved) is sent.
TEST(UploadPlan, SameSizeAndTimesNeedNoHash) {
  orvex::testing::TempDir temp;
  const fs::path site = temp.path() / "site";
  core::write_text_file(site / "page.html", "first");
  struct stat info {};
  ASSERT_EQ(::stat((site / "page.html").c_str(), &info), 0);
  const std::int64_t mtime = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  const std::int64_t ctime = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
  const std::string wrong_hash(64, '0');
  const std::string right_hash = file_sha256(site / "page.html");
  struct Case {
    std::string name;
    ManifestRecord record;
    int to_upload;
  };
  const std::vector<Case> cases = {
      {"times match: trusted without reading", {5, wrong_hash, mtime, ctime}, 0},
      {"time differs: the hash decides (differs)", {5, wrong_hash, mtime + 1, ctime}, 1},
      {"time differs: the hash decides (equal)", {5, right_hash, mtime + 1, ctime}, 0},
      {"change time moved: the hash decides (differs)", {5, wrong_hash, mtime, ctime - 1}, 1},
      {"change time moved: the hash decides (equal)", {5, right_hash, mtime, ctime - 1}, 0},
      {"no change time recorded: the hash decides", {5, wrong_hash, mtime, 0}, 1},
      {"no time recorded: the hash decides", {5, wrong_hash, 0, 0}, 1},
      {"size differs", {6, wrong_hash, mtime, ctime}, 1},
  };
  for (const Case& c : cases) {
    const ManifestFiles manifest{{"page.html", c.record}};
    EXPECT_EQ(make_upload_plan(site, temp.path() / "project", {}, &manifest).files_to_upload, c.to_upload) << c.name;
  }
}

// A name with CR or LF (a file, or a folder with all below it) is planned out and listed
// as left out; the rest of the tree goes as usual.
TEST(UploadPlan, NamesWithLineBreaksAreLeftOut) {
  orvex::testing::TempDir temp;
  const fs::path site = temp.path() / "site";
  for (const char* file : {"ok.html", "x\r\nDELE a", "d\nMKD b/inner.html", "sub/y\rz", "sub/fine.css"}) {
    core::write_text_file(site / file, "text");
  }
  const UploadPlan plan = make_upload_plan(site, temp.path() / "project", {});
  std::vector<std::string> sent = planned_files(plan);
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(sent, (std::vector<std::string>{"ok.html", "sub/fine.css"}));
  EXPECT_EQ(plan.files_to_upload, 2);
  std::vector<std::string> left_out;
  for (const PlanEntry* entry : unsendable_entries(plan)) {
    EXPECT_EQ(entry->skip, PlanEntry::Skip::kUnsendable);
    left_out.push_back(entry->relative);
  }
  std::sort(left_out.begin(), left_out.end());
  EXPECT_EQ(left_out, (std::vector<std::string>{"d\nMKD b", "sub/y\rz", "x\r\nDELE a"}));
}

}  // namespace
}  // namespace orvex::publish
