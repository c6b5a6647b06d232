// What a numbered backup takes into its version folder and ZIP: never a file the secret
// rules hide, links only when they stay inside, and pages cleaned once.
#include <gtest/gtest.h>

#include "backups/backup_test_support.h"

namespace orvex::backups {
namespace {

using core::Json;

class BackupCreateTest : public BackupFixture {};

TEST_F(BackupCreateTest, HtmlBackupLeavesSecretsAndOutwardLinksBehind) {
  make_project("site", "html");
  put(project() / "keys" / "ftp.json", "project key");
  put(trip() / "index.html", "<p>site</p>");
  put(trip() / "orvex_blotter.json", R"({"edit_token": "tok-123"})");
  put(trip() / "keys" / "ftp.txt", "password");
  put(trip() / "tokens" / "t.json", "token");
  put(trip() / "assets" / "app.js", "js");
  fs::create_symlink("index.html", trip() / "latest.html");
  fs::create_symlink("../../site/orvex_blotter.json", trip() / "assets" / "up");
  fs::create_symlink(project() / "keys" / "ftp.json", trip() / "creds.txt");

  const Json result = manager().create_download_zip("site");
  ASSERT_TRUE(result["success"].get<bool>()) << result.dump();
  const Tree expected = {
      {"assets/app.js", "js"}, {"index.html", "<p>site</p>"}, {"latest.html", "-> index.html"}};
  EXPECT_EQ(read_tree_with_links(result["version_backup_dir"].get<std::string>()), expected);
  const Tree zipped = read_zip(result["zip_path"].get<std::string>());
  EXPECT_EQ(zipped,
            (Tree{{"assets/app.js", "js"}, {"index.html", "<p>site</p>"}, {"latest.html", "index.html"}}));
  EXPECT_EQ(slurp(result["trip_zip_path"].get<std::string>()), slurp(result["zip_path"].get<std::string>()));
  ASSERT_EQ(result["left_out"].size(), 2u) << result.dump();
  EXPECT_EQ(result["left_out"][0].get<std::string>().rfind("The link assets/up was left out: ", 0), 0u);
  EXPECT_EQ(result["left_out"][1].get<std::string>().rfind("The link creds.txt was left out: ", 0), 0u);
  EXPECT_EQ(result["errors"], Json::array());
}

TEST_F(BackupCreateTest, SourceBackupLeavesSecretsBehind) {
  make_project("app", "react");
  const fs::path source = project("app") / "source";
  put(source / "src" / "main.js", "main");
  put(source / "keys" / "deploy.pem", "PRIVATE KEY");
  put(source / "src" / "security" / "vault.json", "vault");
  put(source / "orvex_blotter.json", "{}");
  const Json result = manager().create_download_zip("app");
  ASSERT_TRUE(result["success"].get<bool>()) << result.dump();
  const Tree expected = {{"src/main.js", "main"}};
  EXPECT_EQ(read_tree_with_links(result["version_backup_dir"].get<std::string>()), expected);
  EXPECT_EQ(read_zip(result["zip_path"].get<std::string>()), expected);
  EXPECT_EQ(result["left_out"], Json::array());
}

// A restored page carries the comment already; backing it up again keeps one.
TEST_F(BackupCreateTest, PagesCleanedBeforeKeepOneComment) {
  make_project("site", "html");
  const std::string cleaned =
      "<head>    <!-- ORVEX Admin Panels removed for prod deployment -->\n</head><p>x</p>";
  put(trip() / "index.html", cleaned);
  const Json result = manager().create_download_zip("site");
  ASSERT_TRUE(result["success"].get<bool>()) << result.dump();
  EXPECT_EQ(read_zip(result["zip_path"].get<std::string>()), (Tree{{"index.html", cleaned}}));
}

}  // namespace
}  // namespace orvex::backups
