/*
 * Tests that a folder is a project only when its own blotter names it, and that remove_trip_dir
 * leaves such a folder in place. The cases cover a trip blotter without dev_project, a copied
 * blotter, invalid JSON, a JSON array, an empty folder and a missing one.
 */
#include "projects/project_folders.h"

#include <gtest/gtest.h>

#include "projects/model_test_context.h"

namespace orvex::projects {
namespace {

class ProjectFoldersTest : public test::ModelTest {};

TEST_F(ProjectFoldersTest, AFolderIsAProjectWhenItsOwnBlotterNamesIt) {
  make_project("site");
  // The trip folder's own small blotter (project name, edit token) names no dev_project.
  write_file(context.data / "site_trip" / "orvex_blotter.json", R"({"project_name": "site", "edit_token": "t"})");
  write_file(context.data / "copied" / "orvex_blotter.json", R"({"dev_project": "site"})");
  write_file(context.data / "broken" / "orvex_blotter.json", "{oops");
  write_file(context.data / "listy" / "orvex_blotter.json", R"(["dev_project"])");
  fs::create_directories(context.data / "empty");
  // copied fails because its blotter names site, not copied. listy parses but is not an object.
  const std::vector<std::pair<std::string, bool>> cases = {{"site", true},    {"site_trip", false}, {"copied", false},
                                                           {"broken", false}, {"listy", false},     {"empty", false},
                                                           {"missing", false}};
  for (const auto& [name, expected] : cases) EXPECT_EQ(is_project_folder(context.data / name), expected) << name;
}

TEST_F(ProjectFoldersTest, RemovingATripFolderNeverRemovesAProject) {
  make_project("zeta");      // with its own trip folder
  make_project("zeta_trip");  // a project of its own, and so zeta_trip is not zeta's to delete
  fs::remove_all(context.data / "zeta_trip_trip");
  write_file(context.data / "alpha_trip" / "index.html", "built");

  ::testing::internal::CaptureStdout();
  // zeta_trip is both zeta's trip path and a project, so it is kept and the console says so.
  // alpha's plain trip folder is deleted, and a missing one returns false.
  EXPECT_FALSE(remove_trip_dir(context, "zeta"));
  EXPECT_TRUE(remove_trip_dir(context, "alpha"));
  EXPECT_FALSE(remove_trip_dir(context, "nothing"));
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(is_project_folder(context.data / "zeta_trip"));
  EXPECT_FALSE(fs::exists(context.data / "alpha_trip"));
  EXPECT_NE(out.find("it is a project of its own"), std::string::npos) << out;
}

}  // namespace
}  // namespace orvex::projects
