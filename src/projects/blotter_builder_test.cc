/*
 * Tests BlotterBuilder against the temporary roots of ModelTest. Each test builds a blotter
 * through the fixture's build helper, which captures everything printed to stdout into `output` so
 * the console trace can be checked. The cases cover creating and reusing the base config, the key
 * order of a full blotter, tunnel defaults, present but empty form fields, GitLab owner and path
 * rules, refused identifiers, numbering of taken names, trip-folder clashes, an unreadable
 * registry and saving.
 */
#include "projects/blotter_builder.h"

#include <gtest/gtest.h>

#include "projects/model_test_context.h"
#include "projects/project_config.h"

namespace orvex::projects {
namespace {

class BlotterBuilderTest : public test::ModelTest {
 protected:
  // A new BlotterBuilder is made on each call, so the base config is loaded (or created) again
  // every time; the reuse test depends on this to see its edited file.
  Json build(const Json& form) {
    ::testing::internal::CaptureStdout();
    BlotterBuilder builder(context);
    Json blotter;
    try {
      blotter = builder.build_project_blotter(form);
    } catch (...) {
      // Takes the capture before rethrowing, so a test that catches ProjectConfigError still finds
      // the trace in `output` and the capture is not left open.
      output = ::testing::internal::GetCapturedStdout();
      throw;
    }
    output = ::testing::internal::GetCapturedStdout();
    return blotter;
  }
  std::string output;
};

// The first build writes the base config with exactly these keys, in this order. The second build
// shows that an edited file is used as it stands.
TEST_F(BlotterBuilderTest, BaseConfigIsCreatedOnceThenUsedAsItStands) {
  context.settings.port = 8080;
  build({{"devProject", "a"}});
  const fs::path base_path = context.data_root / "orvex_base_config.json";
  const Json base = read_json(base_path);
  EXPECT_EQ(keys_of(base), (std::vector<std::string>{"orvex_version", "orvex_port", "orvex_host", "orvex_dir",
                                                     "node_version_recommended", "package_manager_default",
                                                     "trip_suffix", "os_type", "current_user", "hostname",
                                                     "base_config_created"}));
  // The port is stored as text, not as a number.
  EXPECT_EQ(base["orvex_port"], "8080");
  EXPECT_EQ(base["orvex_dir"], context.data_root.string());
  EXPECT_NE(output.find(" Created base config: " + base_path.string() + "\n"), std::string::npos);

  // An edited file is taken whole and never rewritten; previews still use the current port.
  core::write_json_file(base_path, Json{{"orvex_port", "7000"}, {"custom", 1}});
  context.settings.port = 9000;
  const Json blotter = build({{"devProject", "b"}});
  EXPECT_EQ(blotter["orvex_port"], "7000");
  EXPECT_EQ(blotter["custom"], 1);
  EXPECT_FALSE(blotter.contains("orvex_host"));
  // The preview URL uses the context's current port (9000), not the file's orvex_port (7000).
  EXPECT_EQ(blotter["preview_url"], "http://b.localhost:9000/");
  EXPECT_EQ(read_json(base_path), (Json{{"orvex_port", "7000"}, {"custom", 1}}));
  EXPECT_EQ(output.find("Created base config"), std::string::npos);
}

// Both text that does not parse and a valid JSON array are refused. The error comes from the
// constructor, before any form is read.
TEST_F(BlotterBuilderTest, MalformedBaseConfigFailsTheBuild) {
  for (const char* text : {"{broken", "[1, 2]"}) {
    write_file(context.data_root / "orvex_base_config.json", text);
    EXPECT_THROW(BlotterBuilder builder(context), MalformedJsonError) << text;
  }
}

TEST_F(BlotterBuilderTest, FullBlotterHasTheGroupsInOrder) {
  const Json blotter = build({{"projectName", " My Site "}, {"projectType", "react"}, {"devProject", "My Site!"},
                              {"stagingProject", "ignored"}});
  const std::vector<std::string> keys = keys_of(blotter);
  const std::vector<std::string> expected_tail = {
      "project_name", "project_type", "dev_project", "staging_project", "repo_type", "git_remote",
      "lhrun_share_mode", "lhrun_live_url", "lhrun_built_url", "lhrun_live_command", "lhrun_built_command",
      "lhrun_account_type", "lhrun_user", "node_version", "package_manager", "prod_project", "project_dir",
      "keys_dir", "config_dir", "environment_dir", "source_dir", "trip_folder", "trip_dir", "preview_url",
      "dashboard_url", "ssh_config_path", "project_file", "blotter_file", "gitlab_path", "repo_url",
      "blotter_version", "created_at", "last_modified", "status"};
  // The first 11 keys are the base config's, matching the 11 keys checked in the first test; the
  // form groups and computed fields follow in a fixed order.
  ASSERT_EQ(keys.size(), 11 + expected_tail.size());
  EXPECT_EQ(std::vector<std::string>(keys.begin() + 11, keys.end()), expected_tail);

  const fs::path dir = context.data / "my-site";
  EXPECT_EQ(blotter["project_name"], "My Site");
  // "My Site!" is lower-cased to "my site!". The space and "!" each become "-", giving "my-site-",
  // and the trailing hyphen is trimmed, so the result is "my-site". The form's stagingProject
  // ("ignored") is not kept.
  EXPECT_EQ(blotter["dev_project"], "my-site");
  EXPECT_EQ(blotter["staging_project"], "my-site-staging");
  EXPECT_EQ(blotter["prod_project"], "my-site-prod");
  EXPECT_EQ(blotter["project_dir"], dir.string());
  EXPECT_EQ(blotter["keys_dir"], (dir / "keys").string());
  EXPECT_EQ(blotter["trip_folder"], "my-site_trip");
  EXPECT_EQ(blotter["trip_dir"], (context.data / "my-site_trip").string());
  // No port is set here, so this is the context's default port.
  EXPECT_EQ(blotter["preview_url"], "http://my-site.localhost:9847/");
  EXPECT_EQ(blotter["dashboard_url"], "/project/my-site");
  EXPECT_EQ(blotter["ssh_config_path"], (dir / "config" / "ssh_config").string());
  EXPECT_EQ(blotter["project_file"], (context.data / "my-site_trip" / "project.json").string());
  EXPECT_EQ(blotter["blotter_file"], (dir / "orvex_blotter.json").string());
  // With no GitLab host or user, both parts of the URL stay empty: "git@:/my-site.git".
  EXPECT_EQ(blotter["repo_url"], "git@:/my-site.git");
  EXPECT_EQ(blotter["node_version"], "18");
  EXPECT_EQ(blotter["status"], "initialized");
  EXPECT_EQ(blotter["created_at"], blotter["last_modified"]);
}

TEST_F(BlotterBuilderTest, TunnelDefaultsUseTheConfiguredDomain) {
  context.settings.tunnel_domain = "tunnel.test";
  const Json blotter = build({{"devProject", "a"}, {"lhrunUser", "me"}});
  // The configured domain is put into both URLs and both commands. lhrun_user comes from the form,
  // and no sub-domain or original-command keys are added.
  EXPECT_EQ(blotter["lhrun_share_mode"], "live");
  EXPECT_EQ(blotter["lhrun_live_url"], "yourapp.tunnel.test (auto-generated)");
  EXPECT_EQ(blotter["lhrun_built_url"], "yourapp.tunnel.test (auto-generated)");
  EXPECT_EQ(blotter["lhrun_live_command"], "ssh -R 80:localhost:5173 nokey@tunnel.test");
  EXPECT_EQ(blotter["lhrun_built_command"], "ssh -R 80:localhost:9847 nokey@tunnel.test");
  EXPECT_EQ(blotter["lhrun_account_type"], "free");
  EXPECT_EQ(blotter["lhrun_user"], "me");
  EXPECT_FALSE(blotter.contains("lhrun_sub_domain"));
  EXPECT_FALSE(blotter.contains("lhrun_original_command"));
}

TEST_F(BlotterBuilderTest, PresentEmptyFieldSuppressesTheDefault) {
  // A key that is present but empty keeps its empty value instead of getting the default;
  // non-empty values are trimmed.
  const Json blotter = build({{"devProject", "a"}, {"gitRemote", ""}, {"repoType", "  group "}});
  EXPECT_EQ(blotter["git_remote"], "");
  EXPECT_EQ(blotter["repo_type"], "group");
}

struct GitlabCase {
  Json form;
  // The test then expects the blotter to have no owner_email key.
  const char* owner_email;  // nullptr: absent
  const char* gitlab_path;
  const char* repo_url;
};

class GitlabFieldsTest : public BlotterBuilderTest, public ::testing::WithParamInterface<GitlabCase> {};

TEST_P(GitlabFieldsTest, OwnerRuleAndGitlabPath) {
  Json form = GetParam().form;
  form["devProject"] = "site";
  const Json blotter = build(form);
  if (GetParam().owner_email) {
    EXPECT_EQ(blotter["owner_email"], GetParam().owner_email);
  } else {
    EXPECT_FALSE(blotter.contains("owner_email"));
  }
  EXPECT_EQ(blotter["gitlab_path"], GetParam().gitlab_path);
  EXPECT_EQ(blotter["repo_url"], GetParam().repo_url);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, GitlabFieldsTest,
    ::testing::Values(
        GitlabCase{{{"gitlabHost", "gl.example"}, {"gitlabUser", "ann"}, {"ownerEmail", ""}}, "ann@gl.example",
                   "ann", "git@gl.example:ann/site.git"},
        GitlabCase{{{"gitlabHost", " gl.example "}, {"gitlabUser", "ann"}}, "ann@gl.example", "ann",
                   "git@gl.example:ann/site.git"},
        GitlabCase{{{"gitlabHost", "gl.example"}, {"gitlabUser", "ann"}, {"ownerEmail", "me@x.org"}}, "me@x.org",
                   "ann", "git@gl.example:ann/site.git"},
        GitlabCase{{{"gitlabHost", "gl.example"}, {"gitlabUser", "ann"}, {"gitlabGroup", "team"}}, "ann@gl.example",
                   "team", "git@gl.example:team/site.git"},
        GitlabCase{{{"gitlabHost", "gl.example"}, {"gitlabUser", "ann"}, {"gitlabGroup", ""}}, "ann@gl.example",
                   "ann", "git@gl.example:ann/site.git"},
        GitlabCase{{{"gitlabHost", "gl.example"}, {"ownerEmail", ""}}, "", "", "git@gl.example:/site.git"},
        GitlabCase{{{"gitlabUser", "ann"}}, nullptr, "ann", "git@:ann/site.git"},
        GitlabCase{{{"gitlabHost", "   "}, {"gitlabUser", "ann"}}, nullptr, "ann", "git@:ann/site.git"}));

TEST_F(BlotterBuilderTest, TracesTheFormAndTheIdentifier) {
  // Per the expected trace, keys are listed in form order and raw values are shown untrimmed. The
  // "Set" lines show the trimmed value before cleaning, so 'Blog' keeps its capital.
  build({{"projectName", "Blog"}, {"devProject", " Blog "}});
  EXPECT_NE(output.find(" FORM DEBUG: Raw form_data keys: ['projectName', 'devProject']\n"
                        " FORM DEBUG: projectName value: 'Blog'\n"
                        " FORM DEBUG: devProject value: ' Blog '\n"
                        " FORM DEBUG: Set project_name='Blog')\n"
                        " FORM DEBUG: Set dev_project='Blog')\n"
                        " CALC DEBUG: Got dev_project from blotter='Blog'\n"),
            std::string::npos)
      << output;
}

TEST_F(BlotterBuilderTest, MissingOrEmptyIdentifierIsRefusedAndNothingWritten) {
  // A missing key and a whitespace-only value get the same error; the trace shows NOT_FOUND for
  // the missing key.
  for (const Json& form : {Json{{"projectName", "x"}}, Json{{"devProject", "   "}}}) {
    try {
      build(form);
      ADD_FAILURE() << "no error for " << form.dump();
    } catch (const ProjectConfigError& e) {
      EXPECT_STREQ(e.what(), "dev_project is required - user must restart signup");
    }
    EXPECT_NE(output.find("devProject value: '" + std::string(form.contains("devProject") ? "   " : "NOT_FOUND") + "'"),
              std::string::npos);
  }
  // Afterwards, the data directory holds only waypoint-universe, which stays empty, so a refused
  // form writes nothing.
  EXPECT_TRUE(fs::is_empty(context.data / "waypoint-universe"));
  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(context.data)) entries.push_back(entry.path().filename());
  EXPECT_EQ(entries, std::vector<std::string>{"waypoint-universe"});
}

TEST_F(BlotterBuilderTest, TakenNamesGetANumber) {
  fs::create_directories(context.data / "my-site");
  // build never writes anything, so each number comes from the directories the test creates. "My
  // Site" cleans to "my-site", and because both "my-site" and "my-site-2" exist, it becomes
  // "my-site-3".
  EXPECT_EQ(build({{"devProject", "my-site"}})["dev_project"], "my-site-2");
  fs::create_directories(context.data / "my-site-2");
  EXPECT_EQ(build({{"devProject", "My Site"}})["dev_project"], "my-site-3");
}

TEST_F(BlotterBuilderTest, NamesThatWouldShareAFolderWithAnotherProjectAreRefused) {
  make_project("zeta_trip");                         // a project whose name ends in the trip suffix
  make_project("beta", Json::object(), /*with_trip=*/false);
  make_project("alpha");                             // alpha_trip is alpha's own trip folder
  struct Case {
    const char* requested;
    const char* refusal;  // nullptr: accepted under this name
    const char* name;
  };
  // zeta's trip folder would be the existing project zeta_trip. beta_trip is beta's trip name even
  // though beta has no trip directory. alpha_trip already exists as a directory, so it is numbered
  // rather than refused. No project gamma exists, so gamma_trip is free.
  for (const Case& c : {Case{"zeta", "Cannot create project 'zeta': its preview folder zeta_trip is the project 'zeta_trip'", ""},
                        Case{"beta_trip", "Cannot create project 'beta_trip': the name is the preview folder of project 'beta'", ""},
                        Case{"alpha_trip", nullptr, "alpha_trip-2"},
                        Case{"gamma_trip", nullptr, "gamma_trip"}}) {
    if (!c.refusal) {
      EXPECT_EQ(build({{"devProject", c.requested}})["dev_project"], c.name);
      continue;
    }
    try {
      build({{"devProject", c.requested}});
      ADD_FAILURE() << c.requested << " was accepted";
    } catch (const ProjectConfigError& error) {
      EXPECT_STREQ(error.what(), c.refusal);
    }
    EXPECT_FALSE(fs::exists(context.data / c.requested)) << "nothing is written for a refused name";
  }
}

// An unreadable registry is reported on the console and treated as naming no project, so the build
// goes on.
TEST_F(BlotterBuilderTest, UnreadableRegistryNamesNoProject) {
  write_file(context.data / "project_registry.json", "{not json");
  EXPECT_EQ(build({{"devProject", "fresh"}})["dev_project"], "fresh");
  EXPECT_NE(output.find(" Error loading project registry: "), std::string::npos);
}

TEST_F(BlotterBuilderTest, SaveWritesIntoANewProjectDirectory) {
  const Json blotter = build({{"devProject", "Ünïcode Site"}, {"projectType", "html"}});
  ::testing::internal::CaptureStdout();
  const fs::path path = BlotterBuilder(context).save_project_blotter(blotter);
  const std::string out = ::testing::internal::GetCapturedStdout();
  // "Ünïcode Site" is lower-cased as Unicode, and the space becomes "-".
  EXPECT_EQ(path, context.data / "ünïcode-site" / "orvex_blotter.json");
  EXPECT_EQ(out, " Saved project blotter: " + path.string() + "\n");
  EXPECT_EQ(read_json(path), blotter);
  // Non-ASCII is written as it is.
  EXPECT_NE(core::read_text_file(path)->find("\"dev_project\": \"ünïcode-site\""), std::string::npos);
}

}  // namespace
}  // namespace orvex::projects
