/*
 * Exercises the byte formatter, the folder-size analysis, the demo-name rule and clean-up, the SSH
 * clean-up of key files and config Host blocks, and the installation facts. Each test runs against
 * a fresh temporary folder tree. SshCleanupTest uses one temporary home as code root, data root
 * and home, so its SSH folder is <home>/.ssh.
 */
#include "maintenance/utilities.h"

#include <gtest/gtest.h>

#include "core/json_io.h"
#include "maintenance/folder_sizes.h"
#include "support/server_fixture.h"

namespace orvex::maintenance {
namespace {

void put(const fs::path& file, const std::string& text) { core::write_text_file(file, text); }

TEST(FormatBytes, StepsThroughTheUnits) {
  // Units step by 1024 with two decimals: 1536 / 1024 gives 1.50 KB, and 1099511627776 is 1024^4,
  // hence 1.00 TB.
  const std::pair<double, const char*> cases[] = {
      {0, "0.00 B"},           {1023, "1023.00 B"},    {1024, "1.00 KB"},
      {1536, "1.50 KB"},       {1048576, "1.00 MB"},   {1099511627776.0, "1.00 TB"},
      {1125899906842624.0, "1.00 PB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(_format_bytes(bytes), text) << bytes;
}

TEST(FolderSizes, CountsEachFileForEveryFolderAboveIt) {
  testing::TempDir temp;
  put(temp.path() / "a" / "b" / "c.txt", std::string(100, 'x'));
  put(temp.path() / "top.txt", std::string(5000, 'x'));
  fs::create_directories(temp.path() / "z");
  // Only subfolders are measured, each including everything below it. c.txt's 100 bytes count for
  // both a and a/b, giving 200 over three folders (a, a/b, z), while top.txt at the root counts
  // nowhere.
  const Json sizes = analyze_folder_sizes(temp.path(), 10);
  EXPECT_EQ(sizes["total_size_bytes"], 200);
  EXPECT_EQ(sizes["total_size_human"], "200.00 B");
  EXPECT_EQ(sizes["total_folders"], 3);
  ASSERT_EQ(sizes["top_folders"].size(), 3u);
  EXPECT_EQ(sizes["top_folders"][0]["size_bytes"], 100);
  EXPECT_EQ(sizes["top_folders"][2], (Json{{"path", "z"}, {"size_bytes", 0}, {"size_mb", 0.0}, {"size_human", "0.00 B"}}));
  EXPECT_EQ(analyze_folder_sizes(temp.path(), 1)["top_folders"].size(), 1u);
  // A negative limit acts like slicing off the end: -1 keeps two of the three folders, and -9
  // keeps none.
  EXPECT_EQ(analyze_folder_sizes(temp.path(), -1)["top_folders"].size(), 2u) << "a negative top leaves entries off the end";
  EXPECT_EQ(analyze_folder_sizes(temp.path(), -9)["top_folders"].size(), 0u);
  // A missing root throws rather than answering empty.
  EXPECT_THROW(analyze_folder_sizes(temp.path() / "missing", 10), std::invalid_argument);
}

TEST(DemoNames, WordsCountOnlyBetweenNonLetters) {
  // Separators such as '-', '_' and '.', and the name's ends, bound the word; case is ignored.
  for (const char* name : {"demo", "my-test", "sample_2", "test_trip", "Demo-Site", "temp", "x.example"}) {
    EXPECT_TRUE(is_demo_name(name)) << name;
  }
  // "latest" and "contest" put a letter before "test"; "temple", "demos" and "samples" put a
  // letter after the word. "démo" does not contain "demo" at all.
  for (const char* name : {"latest-news", "temple-photos", "contest", "demos", "samples_site", "démo"}) {
    EXPECT_FALSE(is_demo_name(name)) << name;
  }
}

TEST(DemoCleanup, RemovesDemoProjectsWithTheirTripsAndCountsTheSpace) {
  testing::TempDir root;
  const fs::path data = root.path() / "data";
  // demo-site and its trip go together. test_trip goes alone, since there is no "test" project
  // folder. latest-news and its trip stay, since "test" there follows a letter.
  put(data / "demo-site" / "index.html", std::string(300, 'x'));
  put(data / "demo-site_trip" / "index.html", std::string(200, 'x'));
  put(data / "test_trip" / "a.txt", std::string(10, 'x'));
  put(data / "latest-news" / "index.html", "keep");
  put(data / "latest-news_trip" / "index.html", "keep");
  const ORVEXUtilities utilities(root.path(), root.path(), root.path());
  const Json preview = utilities.preview_demo_cleanup();
  EXPECT_EQ(preview["projects"], Json::array({"demo-site"}));
  EXPECT_EQ(preview["trips"].size(), 2u);
  // The 300 + 200 + 10 bytes of the three demo folders.
  EXPECT_EQ(preview["bytes"], 510);
  EXPECT_TRUE(fs::exists(data / "demo-site")) << "a preview deletes nothing";
  const Json result = utilities.cleanup_demo_projects();
  // removed_trips is 2: demo-site_trip with its project, and test_trip on its own.
  EXPECT_EQ(result, (Json{{"removed_projects", 1}, {"removed_trips", 2}, {"freed_space", 510}, {"errors", Json::array()}}));
  EXPECT_FALSE(fs::exists(data / "demo-site"));
  EXPECT_FALSE(fs::exists(data / "demo-site_trip"));
  EXPECT_TRUE(fs::exists(data / "latest-news" / "index.html"));
  EXPECT_TRUE(fs::exists(data / "latest-news_trip"));
}

// The clean-ups are called on a fresh ORVEXUtilities each time, built over the same temporary
// home.
class SshCleanupTest : public ::testing::Test {
 protected:
  fs::path ssh() const { return home.path() / ".ssh"; }
  Json clean(std::optional<std::string> project) {
    return ORVEXUtilities(home.path(), home.path(), home.path()).cleanup_ssh_keys(project);
  }
  testing::TempDir home;
};

// Without a project, only the "Host ORVEX-tools" block goes; the comment and Include lines are not
// Host lines and stay. For "site", the gitlab.com-site-* and staging-site blocks go, while
// mysite.example.com stays because it is not one of the project's aliases. No blank line precedes
// "Host last", which tests that a new Host line ends the previous block.
const char* kUserConfig =
    "# ORVEX SSH Configuration Include\n"
    "Include ~/.ssh/orvex_config\n"
    "\n"
    "Host github.com\n"
    "    User git\n"
    "\n"
    "Host gitlab.com-site-personal gitlab.com-site-deploy\n"
    "    HostName gitlab.com\n"
    "\n"
    "Host staging-site\n"
    "    HostName staging.example\n"
    "\n"
    "Host mysite.example.com\n"
    "    HostName mysite.example.com\n"
    "\n"
    "  Host ORVEX-tools\n"
    "    User me\n"
    "Host last\n"
    "    User x\n";

TEST_F(SshCleanupTest, WithoutProjectRemovesEverythingNamedAfterTheWorkbenchButTheInclude) {
  put(ssh() / "orvex_config", "section");
  put(ssh() / "orvex_old_key", "k");
  put(ssh() / "orvex_old_key.pub", "k");
  put(ssh() / "id_ed25519", "mine");
  put(ssh() / "config", kUserConfig);
  const Json result = clean(std::nullopt);
  // Three key files go (orvex_config, orvex_old_key and its .pub) plus one Host block; id_ed25519
  // stays.
  EXPECT_EQ(result, (Json{{"cleaned_keys", 3}, {"cleaned_configs", 1}, {"errors", Json::array()}}));
  EXPECT_FALSE(fs::exists(ssh() / "orvex_config"));
  EXPECT_TRUE(fs::exists(ssh() / "id_ed25519"));
  const std::string config = core::read_text_file(ssh() / "config").value();
  EXPECT_NE(config.find("Include ~/.ssh/orvex_config"), std::string::npos);
  EXPECT_EQ(config.find("ORVEX-tools"), std::string::npos);
  EXPECT_EQ(config.find("    User me"), std::string::npos);
  EXPECT_NE(config.find("Host last\n    User x\n"), std::string::npos) << "the next Host line decides afresh";
}

TEST_F(SshCleanupTest, ForAProjectRemovesOnlyItsKeysAndAliases) {
  // Only orvex_site_personal, its .pub and the staging variant belong to "site". The "-2" and "s"
  // suffixes, a prefix before orvex_, and orvex_config are all kept.
  for (const char* name : {"orvex_site_personal", "orvex_site_personal.pub", "orvex_site-staging_deploy",
                           "orvex_site-2_personal", "orvex_sites", "my_orvex_site", "orvex_config"}) {
    put(ssh() / name, "k");
  }
  put(ssh() / "config", kUserConfig);
  const Json preview = ORVEXUtilities(home.path(), home.path(), home.path()).preview_ssh_cleanup("site");
  EXPECT_EQ(preview["key_files"].size(), 3u);
  EXPECT_EQ(preview["host_blocks"],
            Json::array({"Host gitlab.com-site-personal gitlab.com-site-deploy", "Host staging-site"}));
  const Json result = clean("site");
  EXPECT_EQ(result, (Json{{"cleaned_keys", 3}, {"cleaned_configs", 2}, {"errors", Json::array()}}));
  for (const char* kept : {"orvex_site-2_personal", "orvex_sites", "my_orvex_site", "orvex_config"}) {
    EXPECT_TRUE(fs::exists(ssh() / kept)) << kept;
  }
  const std::string config = core::read_text_file(ssh() / "config").value();
  EXPECT_EQ(config.find("gitlab.com-site-personal"), std::string::npos);
  EXPECT_EQ(config.find("staging-site"), std::string::npos);
  EXPECT_NE(config.find("Host mysite.example.com\n    HostName mysite.example.com\n"), std::string::npos);
  EXPECT_NE(config.find("Host github.com"), std::string::npos);
  EXPECT_NE(config.find("ORVEX-tools"), std::string::npos);
}

TEST_F(SshCleanupTest, ProjectNamesAreMatchedLiterally) {
  // "*" is plain text, so only orvex_s* and orvex_s*_deploy match, not the names it would match as
  // a wildcard.
  for (const char* name : {"orvex_s*", "orvex_s*_deploy", "orvex_site_personal", "orvex_s_personal"}) put(ssh() / name, "k");
  EXPECT_EQ(clean("s*")["cleaned_keys"], 2);
  EXPECT_TRUE(fs::exists(ssh() / "orvex_site_personal"));
  EXPECT_TRUE(fs::exists(ssh() / "orvex_s_personal"));
  // A home without .ssh cleans nothing and does not fail.
  EXPECT_EQ(ORVEXUtilities(home.path(), home.path(), home.path() / "nowhere").cleanup_ssh_keys("x")["cleaned_keys"], 0);
}

TEST(SystemInfo, CountsProjectsTripsAndKeys) {
  testing::TempDir root;
  // data holds a (5 bytes), .hidden (1 byte), a_trip (3 bytes) and a loose registry file. That
  // makes two projects, one trip and 9 bytes in folders.
  put(root.path() / "data" / "a" / "f.txt", "12345");
  put(root.path() / "data" / ".hidden" / "g.txt", "1");
  put(root.path() / "data" / "a_trip" / "f.txt", "123");
  put(root.path() / "data" / "project_registry.json", "{}");
  put(root.path() / ".ssh" / "id.pub", "k");
  const Json info = ORVEXUtilities("/code", root.path(), root.path()).get_system_info();
  // This holds only on builds for Linux and other non-Windows, non-Apple platforms.
  EXPECT_EQ(info["platform"], "linux");
  EXPECT_EQ(info["orvex_code_root"], "/code");
  EXPECT_EQ(info["projects_count"], 2);
  EXPECT_EQ(info["trips_count"], 1);
  EXPECT_EQ(info["total_size"], 9);
  EXPECT_EQ(info["ssh_keys_count"], 1);
  // Assumes git is on PATH.
  EXPECT_EQ(info["available_commands"]["git"], true);
  EXPECT_FALSE(info.contains("error"));
}

}  // namespace
}  // namespace orvex::maintenance
