/*
 * Checks the upgrade helpers against the SetupTest fixture, whose context supplies the data
 * folder, the in-memory project map and the per-project message log. Projects are made through the
 * fixture and their blotter is written to disk. Each test can then choose whether the project also
 * stays in the map.
 */
#include "maintenance/ssh_upgrade.h"

#include <gtest/gtest.h>

#include "creation/ssh_git_test_support.h"

namespace orvex::maintenance {
namespace {

using creation::test::SetupTest;

void write_file(const fs::path& path, const std::string& text) { core::write_text_file(path, text); }

class SshUpgradeTest : public SetupTest {
 protected:
  // A project on disk with its blotter; in the in-memory map only when asked.
  void project_on_disk(const std::string& dev, bool in_memory) {
    // The blotter is written from the in-memory record. The record may then be erased, leaving a
    // project known only on disk.
    make_project(dev);
    core::write_json_file(blotter_path(dev), context.projects[dev]);
    if (!in_memory) context.projects.erase(dev);
  }
  // The blotter file name the tests expect to find on disk.
  fs::path blotter_path(const std::string& dev) const { return context.data / dev / "orvex_blotter.json"; }
};

TEST_F(SshUpgradeTest, SecurityStateComesFromTheProjectFolder) {
  const fs::path dir = context.data / "p";
  fs::create_directories(dir);
  EXPECT_EQ(get_project_security_state(dir), "keyless");
  fs::create_directories(dir / "security");
  // Only the "orvex_" prefix counts, so "other_key" leaves the folder keyless.
  write_file(dir / "security" / "other_key", "k");
  EXPECT_EQ(get_project_security_state(dir), "keyless");
  write_file(dir / "security" / "orvex_anything", "k");
  EXPECT_EQ(get_project_security_state(dir), "ssh_ready");
  EXPECT_TRUE(should_trigger_ssh_upgrade("deploy_to_production"));
  EXPECT_FALSE(should_trigger_ssh_upgrade("publish"));
  EXPECT_FALSE(should_trigger_ssh_upgrade("Deploy_to_production"));
}

TEST_F(SshUpgradeTest, BlotterUpdateMergesThroughATemporaryFileAndSparesADamagedOne) {
  project_on_disk("site", true);
  EXPECT_TRUE(update_project_data(context, "site", Json{{"security_state", "ssh_ready"}, {"note", "é"}}));
  const Json saved = core::read_json_file(blotter_path("site")).value();
  EXPECT_EQ(saved["security_state"], "ssh_ready");
  EXPECT_EQ(saved["dev_project"], "site");
  EXPECT_TRUE(saved["last_modified"].is_string());
  // The merge is written through orvex_blotter.tmp, which must be gone after the rename.
  EXPECT_FALSE(fs::exists(context.data / "site" / "orvex_blotter.tmp"));

  // With an unparseable blotter the update refuses, and the file keeps its exact bytes.
  write_file(blotter_path("site"), "{damaged");
  EXPECT_FALSE(update_project_data(context, "site", Json{{"x", 1}}));
  EXPECT_EQ(read(blotter_path("site")), "{damaged");
  EXPECT_FALSE(update_project_data(context, "nothing", Json{{"x", 1}}));
}

TEST_F(SshUpgradeTest, UpgradeGeneratesKeysAndRecordsItInTheBlotter) {
  project_on_disk("site", true);
  const Json result = trigger_ssh_upgrade(context, "site", "deploy_to_production");
  EXPECT_EQ(result, (Json{{"success", true},
                          {"message", "SSH keys generated! Advanced deployment features now available."},
                          {"state", "ssh_ready"},
                          {"next_steps", "Update GitLab with your new SSH keys"}}));
  // Keys land under keys/, not security/. The next step therefore writes security/orvex_key by
  // hand to reach the early "already available" answer.
  EXPECT_TRUE(fs::exists(context.data / "site" / "keys" / "orvex_site_personal"));
  const Json saved = core::read_json_file(blotter_path("site")).value();
  EXPECT_EQ(saved["security_state"], "ssh_ready");
  EXPECT_EQ(saved["ssh_upgrade_reason"], "deploy_to_production");
  const auto logged = messages("site");
  EXPECT_EQ(logged.front(), " Upgrading to SSH access: deploy_to_production");
  EXPECT_EQ(logged.back(), " SSH upgrade complete! Advanced features available.");

  write_file(context.data / "site" / "security" / "orvex_key", "k");
  EXPECT_EQ(trigger_ssh_upgrade(context, "site", "setup_ci_cd"),
            (Json{{"success", true}, {"message", "SSH keys already available"}, {"state", "ssh_ready"}}));
}

TEST_F(SshUpgradeTest, UpgradeFailsForProjectsOutsideTheMapOrWithoutBlotter) {
  // Without the in-memory record, key generation fails. The blotter gets no security_state,
  // because the state is recorded only after success.
  project_on_disk("loose", false);
  EXPECT_EQ(trigger_ssh_upgrade(context, "loose", "setup_ci_cd"),
            (Json{{"success", false}, {"error", "SSH key generation failed"}}));
  EXPECT_FALSE(core::read_json_file(blotter_path("loose")).value().contains("security_state"));
  fs::create_directories(context.data / "bare");
  // A folder with no blotter fails before any generation is tried.
  EXPECT_FALSE(generate_ssh_keys_for_project(context, "bare"));
}

}  // namespace
}  // namespace orvex::maintenance
