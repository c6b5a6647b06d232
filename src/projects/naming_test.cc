/*
 * Tests for the project-name helpers: clean_project_name turning free text into a folder
 * identifier, unicode_lower, the console trace the cleaner prints, and make_unique_project_name
 * with project_name_taken deciding which names are free. The cleaning cases run as one
 * parameterized suite over input/expected pairs. The uniqueness cases use a ModelTest fixture and
 * create folders, files and links in its context.data before asking for a name.
 */
#include "projects/naming.h"

#include <gtest/gtest.h>

#include "projects/model_test_context.h"

namespace orvex::projects {
namespace {

struct CleanCase {
  const char* input;
  const char* expected;
};

class CleanNameTest : public ::testing::TestWithParam<CleanCase> {};

// The cleaner prints trace lines (see TracesEveryStage), so stdout is captured and thrown away to
// keep the test log quiet.
TEST_P(CleanNameTest, CleansToTheExpectedIdentifier) {
  ::testing::internal::CaptureStdout();
  const std::string cleaned = clean_project_name(GetParam().input);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(cleaned, GetParam().expected) << "input: " << GetParam().input;
}

// Runs of anything that is not a letter or digit become one dash and dashes at the edges go, so "a
// - - b" gives "a-b" and "Version 2.0" gives "version-2-0". Underscores survive, and an input left
// with nothing becomes "project-no-name".
INSTANTIATE_TEST_SUITE_P(
    Rules, CleanNameTest,
    ::testing::Values(CleanCase{"My Site!", "my-site"}, CleanCase{"--Hello__World--", "hello__world"},
                      CleanCase{"!!!", "project-no-name"}, CleanCase{"", "project-no-name"},
                      CleanCase{"   ", "project-no-name"}, CleanCase{"  spaced out  ", "spaced-out"},
                      CleanCase{"a...b///c", "a-b-c"}, CleanCase{"a - - b", "a-b"},
                      CleanCase{"Version 2.0", "version-2-0"}, CleanCase{"site\tname\n", "site-name"},
                      // Letters and digits of any script stay, lower-cased where the script has case.
                      CleanCase{"Café Über", "café-über"}, CleanCase{"ΣΟΦΙΑ", "σοφια"},
                      CleanCase{"МОЙ Сайт", "мой-сайт"}, CleanCase{"日本 サイト", "日本-サイト"},
                      CleanCase{"متجر٣", "متجر٣"}, CleanCase{"ⅫSite", "ⅻsite"},
                      // Marks, symbols and emoji are not letters.
                      CleanCase{"e\u0301t\u00e9", "e-té"}, CleanCase{"🚀 rocket ★", "rocket"},
                      CleanCase{"a\u00a0b", "a-b"}));

TEST(UnicodeLowerTest, LowersEveryScriptAndDropsInvalidBytes) {
  EXPECT_EQ(unicode_lower("ÄÖÜ ABC Ωμέγα ДОМ 𐐀"), "äöü abc ωμέγα дом 𐐨");
  // The literal is split in two because "\xffB" would be read as a single hex escape. The invalid
  // byte is dropped, not kept or replaced.
  EXPECT_EQ(unicode_lower(std::string("A\xff" "B")), "ab");
}

// Only the input and result lines are checked, by substring, so other trace lines can change
// without breaking this test.
TEST(CleanNameTraceTest, TracesEveryStage) {
  ::testing::internal::CaptureStdout();
  clean_project_name("My Site!");
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(" CLEAN DEBUG: Input: 'My Site!'\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" CLEAN DEBUG: Result: 'my-site'\n"), std::string::npos) << out;
}

class UniqueNameTest : public test::ModelTest {};

TEST_F(UniqueNameTest, FreeNameIsKept) {
  EXPECT_EQ(make_unique_project_name("my-site", context.data, Json::object()), "my-site");
}

// A directory and a plain file both occupy a name. The suffix starts at -2 and climbs past every
// taken one, here to -3.
TEST_F(UniqueNameTest, ExistingDirectoriesAndFilesTakeTheName) {
  fs::create_directories(context.data / "my-site");
  EXPECT_EQ(make_unique_project_name("my-site", context.data, Json::object()), "my-site-2");
  write_file(context.data / "my-site-2", "a file takes the name too");
  EXPECT_EQ(make_unique_project_name("my-site", context.data, Json::object()), "my-site-3");
}

// A link counts even when its target does not exist, so existence is judged on the link itself.
TEST_F(UniqueNameTest, DanglingLinkTakesTheName) {
  fs::create_symlink(context.data / "nowhere", context.data / "linked");
  EXPECT_EQ(make_unique_project_name("linked", context.data, Json::object()), "linked-2");
}

// Registry keys take a name even with no folder on disk: blog and blog-2 are listed, so the first
// free name is blog-3.
TEST_F(UniqueNameTest, RegistryEntriesTakeTheName) {
  const Json registry = {{"blog", Json::object()}, {"blog-2", Json::object()}};
  EXPECT_EQ(make_unique_project_name("blog", context.data, registry), "blog-3");
  EXPECT_TRUE(project_name_taken("blog-2", context.data, registry));
  EXPECT_FALSE(project_name_taken("blog-3", context.data, registry));
}

}  // namespace
}  // namespace orvex::projects
