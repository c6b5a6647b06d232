#include "publish/upload_plan.h"

#include <gtest/gtest.h>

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

  Json manifest = Json::object();
  for (const char* file : {"a/one.css", "a/two.css", "b/three.js"}) {
    manifest[file] = Json{{"size", fs::file_size(site / file)}, {"sha256", file_sha256(site / file)}};
  }
  core::write_text_file(site / "b" / "three.js", "changed, same folder");
  manifest["a/two.css"]["sha256"] = std::string(64, '0');  // same size, other content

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
  manifest["a/two.css"]["sha256"] = file_sha256(site / "a" / "two.css");
  const UploadPlan later = make_upload_plan(site, temp.path() / "project", {}, &manifest);
  for (const PlanEntry& entry : later.entries) {
    EXPECT_EQ(entry.nothing_to_send(), entry.name == "a") << entry.name;
  }
}

}  // namespace
}  // namespace orvex::publish
