/*
 * Tests the ignore rules on real files in a temporary folder, so the size check sees regular
 * files. The project root is a subfolder, which lets cases sit both inside and beside it. The
 * tests check the built-in names, user patterns, backup archives, the size boundary and dot names.
 */
#include "publish/ignore_rules.h"

#include <gtest/gtest.h>

#include "core/json_io.h"
#include "support/server_fixture.h"

namespace orvex::publish {
namespace {

class IgnoreRulesTest : public ::testing::Test {
 protected:
  // Writes one byte so the item exists as a regular file, making its parent folders first.
  fs::path make(const fs::path& relative) {
    const fs::path path = temp.path() / relative;
    fs::create_directories(path.parent_path());
    core::write_text_file(path, "x");
    return path;
  }
  orvex::testing::TempDir temp;
};

TEST_F(IgnoreRulesTest, BuiltInListThenUserPatternsInsideTheProjectOnly) {
  const fs::path project = temp.path() / "data" / "site";
  // Includes a comment line and an empty line to show that neither acts as a pattern.
  const std::vector<std::string> user = {"*.psd", "# *.html", "", "drafts/*"};
  struct Case {
    std::string relative;
    bool ignored;
  };
  const std::vector<Case> cases = {
      {"data/site/source/dist/orvex_blotter.json", true},
      {"data/site/source/dist/.orvex_state", true},
      {"data/site/source/dist/cache.pyc", true},
      {"data/site/source/dist/.env", true},
      {"data/site/source/dist/.envrc", false},  // only the dot rule of the uploaders skips it
      {"data/site/source/dist/art.psd", true},
      {"data/site/drafts/page.txt", true},        // relative path pattern
      {"data/site/source/dist/index.html", false},  // a comment line is no pattern
      {"data/site_trip/art.psd", false},          // beside the project, not inside it
      {"data/site_trip/.DS_Store", true},
      {"data/site_trip/site-20261217_v1.1.zip", true},  // the project's backup, token inside
      {"data/site_trip/downloads/site-guide.zip", false},
      {"data/site_trip/other-v1.zip", false},
      {"data/site_trip/site-notes.txt", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(should_ignore_for_ftp(make(c.relative), project, user), c.ignored) << c.relative;
  }
}

TEST_F(IgnoreRulesTest, FilesOverFiftyMebibytesAreSkippedWithANote) {
  const fs::path exact = make("exact.bin");
  // Exact sizes test the boundary: the limit itself is kept and one byte more is skipped.
  fs::resize_file(exact, kMaxUploadBytes);
  const fs::path over = make("over.bin");
  fs::resize_file(over, kMaxUploadBytes + 1);
  // The root temp/p is never created; the size rule does not depend on the item lying inside it.
  EXPECT_FALSE(ignore_decision(exact, temp.path() / "p", {}).ignored);
  const IgnoreDecision decision = ignore_decision(over, temp.path() / "p", {});
  EXPECT_TRUE(decision.ignored);
  EXPECT_EQ(decision.note, "  Skipping large file (>50.0MB): over.bin");
}

// Only a leading dot counts, and .htaccess alone is exempt, while .htpasswd is not.
TEST(DotNames, OnlyHtaccessPasses) {
  EXPECT_FALSE(is_skipped_dot_name(".htaccess"));
  EXPECT_FALSE(is_skipped_dot_name("index.html"));
  EXPECT_TRUE(is_skipped_dot_name(".well-known"));
  EXPECT_TRUE(is_skipped_dot_name(".htpasswd"));
}

}  // namespace
}  // namespace orvex::publish
