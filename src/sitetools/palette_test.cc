/*
 * Tests the palette functions in a fresh temporary folder for each test, which holds static but
 * not static/css. The first test walks through a first write, a second write that makes a backup,
 * the info report, and a restore. The second test checks that every refusal leaves no css folder
 * behind, that restore without a backup answers 404, and that an update throws a filesystem error
 * once static is gone.
 */
#include "sitetools/palette.h"

#include <gtest/gtest.h>

#include "http/refusal.h"
#include "support/server_fixture.h"

namespace orvex::sitetools {
namespace {

class PaletteTest : public ::testing::Test {
 protected:
  // Creates only static, which is what update_palette expects to find; static/css is left for
  // update_palette to make.
  PaletteTest() { fs::create_directories(base() / "static"); }
  const fs::path& base() const { return dir.path(); }
  std::string read(const fs::path& path) { return core::read_text_file(path).value_or("<missing>"); }
  // Turns the outcome into comparable text such as "403 Only palette file updates allowed", or
  // "written" when no Refusal is thrown.
  std::string refusal_of(const std::string& css, const std::string& filename) {
    try {
      update_palette(base(), css, filename);
    } catch (const http::Refusal& refusal) {
      return std::to_string(refusal.status()) + " " + refusal.what();
    }
    return "written";
  }
  orvex::testing::TempDir dir;
};

TEST_F(PaletteTest, UpdatesKeepThePreviousPaletteAsBackupAndRestorePutsItBack) {
  EXPECT_EQ(palette_info(base()), Json::parse(R"({"current_exists": false, "backup_exists": false,
                                                  "current_modified": null, "backup_modified": null})"));
  update_palette(base(), ":root { --primary: #111; }", "orvex-complete-palette.css");
  // The first update finds no palette to copy, so no backup is made.
  EXPECT_FALSE(fs::exists(palette_backup_file(base()))) << "nothing to back up the first time";
  update_palette(base(), ":root { --primary: #222; }", "orvex-complete-palette.css");
  // The second update copied the first palette's text into the backup before writing the new one.
  EXPECT_EQ(read(palette_backup_file(base())), ":root { --primary: #111; }");
  EXPECT_EQ(read(base() / "static/css/orvex-complete-palette.css"), ":root { --primary: #222; }");

  const Json info = palette_info(base());
  EXPECT_EQ(info["current_exists"], true);
  EXPECT_EQ(info["backup_exists"], true);
  // Checks only the shape of the value: an ISO time down to seconds (YYYY-MM-DDTHH:MM:SS) is 19
  // characters.
  EXPECT_TRUE(info["current_modified"].is_string() && info["current_modified"].get<std::string>().size() >= 19);

  restore_palette(base());
  EXPECT_EQ(read(palette_file(base())), ":root { --primary: #111; }");
}

TEST_F(PaletteTest, RefusalsWriteNothing) {
  struct Case { std::string css, filename, expected; };
  // Empty css and empty filename both give 400. Any other name gives 403, including a path-like
  // one, because the check happens before any path is built.
  for (const Case& c : std::vector<Case>{{"", "orvex-complete-palette.css", "400 Missing CSS content or filename"},
                                         {"a{}", "", "400 Missing CSS content or filename"},
                                         {"a{}", "orvex_complete_palette.css", "403 Only palette file updates allowed"},
                                         {"a{}", "../orvex-complete-palette.css", "403 Only palette file updates allowed"}}) {
    EXPECT_EQ(refusal_of(c.css, c.filename), c.expected) << c.filename;
  }
  // Every case threw before create_directory was reached, so static/css was never made.
  EXPECT_FALSE(fs::exists(base() / "static" / "css"));
  try {
    restore_palette(base());
    ADD_FAILURE() << "restore without a backup";
  } catch (const http::Refusal& refusal) {
    EXPECT_EQ(refusal.status(), 404);
    EXPECT_STREQ(refusal.what(), "No backup file found");
  }
  // With static gone, the create_directory call for static/css has no parent and throws.
  fs::remove_all(base() / "static");
  EXPECT_THROW(update_palette(base(), "a{}", "orvex-complete-palette.css"), std::filesystem::filesystem_error)
      << "the static folder itself is never made";
}

}  // namespace
}  // namespace orvex::sitetools
