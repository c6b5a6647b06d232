/*
 * Tests BlotterProjectConfig and the path and log helpers against a ModelTest context. The forms
 * use camelCase keys, and the tests check the snake_case blotter that results. They also check the
 * exact messages of refused forms, the fallbacks of from_blotter, the directory layout and the log
 * entries. config_error runs the form constructor and turns a ProjectConfigError into its text, so
 * each validation case is one form paired with one expected message, with "" meaning accepted.
 */
#include "projects/project_config.h"

#include <gtest/gtest.h>

#include "projects/model_test_context.h"

namespace orvex::projects {
namespace {

class ProjectConfigTest : public test::ModelTest {
 protected:
  // The error text of building a configuration, or "" when it succeeds.
  std::string config_error(const Json& form) {
    ::testing::internal::CaptureStdout();
    std::string error;
    // Only ProjectConfigError is caught; a file error or any other exception escapes and fails the
    // test. Console output from building is captured so it stays out of the test log.
    try {
      // The object is built only for its side effects and its possible throw, and it is discarded
      // at once.
      BlotterProjectConfig config(context, form);
    } catch (const ProjectConfigError& e) {
      error = e.what();
    }
    ::testing::internal::GetCapturedStdout();
    return error;
  }
};

struct ValidationCase {
  Json form;
  const char* error;
};

class ValidationTest : public ProjectConfigTest, public ::testing::WithParamInterface<ValidationCase> {};

TEST_P(ValidationTest, RefusesWithTheExactMessage) {
  EXPECT_EQ(config_error(GetParam().form), GetParam().error) << GetParam().form.dump();
}

// Blank hosts need no user, an empty gitlabUser counts as missing, and two missing fields are
// listed together. The type must match exactly. The last message is not validate_blotter's, so a
// form without devProject is refused while the blotter is built, before validation runs.
INSTANTIATE_TEST_SUITE_P(
    Messages, ValidationTest,
    ::testing::Values(
        ValidationCase{{{"devProject", "a"}, {"projectType", "react"}}, ""},
        ValidationCase{{{"devProject", "a"}, {"projectType", "tutorial"}, {"gitlabHost", "   "}}, ""},
        ValidationCase{{{"devProject", "a"}, {"projectType", "html"}, {"gitlabHost", " gl.example "}},
                       "Missing required fields: ['gitlab_user']"},
        ValidationCase{{{"devProject", "a"}, {"projectType", "html"}, {"gitlabHost", "gl"}, {"gitlabUser", ""}},
                       "Missing required fields: ['gitlab_user']"},
        ValidationCase{{{"devProject", "a"}}, "Missing required fields: ['project_type']"},
        ValidationCase{{{"devProject", "a"}, {"projectType", ""}, {"gitlabHost", "gl"}},
                       "Missing required fields: ['project_type', 'gitlab_user']"},
        ValidationCase{{{"devProject", "a"}, {"projectType", "vue"}}, "Invalid project type: vue"},
        ValidationCase{{{"devProject", "a"}, {"projectType", "React"}}, "Invalid project type: React"},
        ValidationCase{{{"projectType", "react"}}, "dev_project is required - user must restart signup"}));

// "Vue Site" becomes the folder vue-site, and its blotter exists even though the type was refused,
// because saving comes before validation.
TEST_F(ProjectConfigTest, RefusedConfigurationStillLeavesItsBlotter) {
  EXPECT_EQ(config_error({{"devProject", "Vue Site"}, {"projectType", "vue"}}), "Invalid project type: vue");
  EXPECT_TRUE(fs::exists(context.data / "vue-site" / "orvex_blotter.json"));
}

// owner_email, staging_project, node_version and repo_url are filled in from the form even though
// the form does not give them. A node_version of 18 differs from fill_fields' fallback of 20, so
// the saved blotter must carry it.
TEST_F(ProjectConfigTest, FieldsComeFromTheBlotter) {
  ::testing::internal::CaptureStdout();
  BlotterProjectConfig config(context, {{"devProject", "Shop"}, {"projectType", "gallery"}, {"gitlabHost", "gl"},
                                        {"gitlabUser", "ann"}, {"gitlabGroup", "team"}});
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(config.dev_project(), "shop");
  EXPECT_EQ(config.project_type(), "gallery");
  EXPECT_EQ(config.owner_email(), "ann@gl");
  EXPECT_EQ(config.staging_project(), "shop-staging");
  EXPECT_EQ(config.node_version(), "18");
  EXPECT_EQ(config.trip_dir(), (context.data / "shop_trip").string());
  EXPECT_EQ(config.gitlab_path(), "team");
  EXPECT_EQ(config.repo_url(), "git@gl:team/shop.git");
  // to_dict equals the JSON of the saved file, so filling the fields neither adds nor changes
  // anything in the blotter.
  EXPECT_EQ(config.to_dict(), read_json(context.data / "shop" / "orvex_blotter.json"));
}

// from_blotter neither validates nor writes, so a blotter with only dev_project is accepted and
// the text_field fallbacks show through.
TEST_F(ProjectConfigTest, DefaultsForABlotterThatLacksTheKeys) {
  const ProjectConfig config = BlotterProjectConfig::from_blotter({{"dev_project", "x"}});
  EXPECT_EQ(config.repo_type(), "personal");
  EXPECT_EQ(config.git_remote(), "origin");
  EXPECT_EQ(config.node_version(), "20");
  EXPECT_EQ(config.package_manager(), "npm");
  EXPECT_EQ(config.gitlab_host(), "");
  EXPECT_EQ(config.gitlab_path(), "");
  EXPECT_EQ(config.repo_url(), "");
}

TEST_F(ProjectConfigTest, ProjectPathsKeepTheTripBesideTheProject) {
  const ProjectPaths paths = get_project_paths(context, "a");
  EXPECT_EQ(paths.project_dir, context.data / "a");
  EXPECT_EQ(paths.trip_dir, context.data / "a_trip");
  EXPECT_EQ(trip_dir_for(context, "a"), context.data / "a_trip");
  const Json map = paths.to_json();
  EXPECT_EQ(keys_of(map), (std::vector<std::string>{"project_dir", "keys_dir", "config_dir", "environment_dir",
                                                    "source_dir", "trip_dir"}));
  EXPECT_EQ(map["source_dir"], (context.data / "a" / "source").string());
  // get_project_paths only computes paths, so the project folder still does not exist afterwards.
  EXPECT_FALSE(fs::exists(paths.project_dir));
}

// a has a record with dev_project, b has a record without one, and c has no record at all, so only
// a is mapped to another name.
TEST_F(ProjectConfigTest, DevProjectForFallsBackToTheKey) {
  context.projects["a"] = {{"dev_project", "a-real"}};
  context.projects["b"] = {{"project_type", "html"}};
  EXPECT_EQ(dev_project_for(context, "a"), "a-real");
  EXPECT_EQ(dev_project_for(context, "b"), "b");
  EXPECT_EQ(dev_project_for(context, "c"), "c");
}

TEST_F(ProjectConfigTest, LogMessageKeepsTheEntryAndPrintsOneLine) {
  ::testing::internal::CaptureStdout();
  log_message(context, "x", "hello", "debug");
  log_message(context, "my-site", " Project initialized successfully");
  // Each line starts with the blank where an icon would be. A message with its own leading space
  // keeps it, giving two spaces after [my-site]. The second call's status falls back to info.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), " [x] hello\n [my-site]  Project initialized successfully\n");
  ASSERT_EQ(context.logs["x"].size(), 1u);
  const Json& entry = context.logs["x"][0];
  EXPECT_EQ(keys_of(entry), (std::vector<std::string>{"message", "status", "timestamp"}));
  EXPECT_EQ(entry["status"], "debug");
  EXPECT_EQ(context.logs["my-site"][0]["status"], "info");
  // An ISO timestamp starts with YYYY-MM-DD followed by T, so index 10 holds the T.
  EXPECT_EQ(entry["timestamp"].get<std::string>().substr(10, 1), "T");
}

}  // namespace
}  // namespace orvex::projects
