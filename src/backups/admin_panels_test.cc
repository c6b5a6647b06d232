/*
 * Tests the admin-panel rules and cleaner: which option keeps panels in each environment, how
 * clean_text strips each panel form and marks the head, that repeated cleaning settles on one
 * result, and how clean_tree treats links, non-HTML files and the panel page itself.
 */
#include "backups/admin_panels.h"

#include <gtest/gtest.h>

#include "backups/backup_test_support.h"

namespace orvex::backups {
namespace {

TEST(AdminPanelOption, DecidesPerEnvironment) {
  struct Case {
    const char* option;
    bool dev, stage, prod;
  } cases[] = {
      {"dev-only", true, false, false},          {"dev-stage", true, true, false},
      {"all-environments", true, true, true},    {"remove-all", false, false, false},
      {"something-else", true, false, false},  // counts as dev-only
  };
  for (const Case& c : cases) {
    EXPECT_EQ(admin_panels_stay(c.option, "dev"), c.dev) << c.option;
    EXPECT_EQ(admin_panels_stay(c.option, "stage"), c.stage) << c.option;
    EXPECT_EQ(admin_panels_stay(c.option, "prod"), c.prod) << c.option;
    // Even all-environments removes panels for an environment outside dev, stage and prod.
    EXPECT_FALSE(admin_panels_stay(c.option, "qa")) << c.option;
  }
}

TEST(AdminPanelCleaner, RemovesEachPanelFormAndMarksTheHead) {
  const AdminPanelCleaner cleaner;
  // The upper-case LINK, HEAD and IFRAME check case-insensitive matching; the iframe spans lines,
  // so dot-all is needed; the class div ends at its first </div>, leaving "<p>kept</p></div>".
  const std::string page =
      "<html><HEAD><title>t</title>\n"
      "<LINK rel=\"stylesheet\" href=\"/static/admin-panels/panel.css\">\n"
      "<script src=\"/static/admin-panels/panel.js\"></script>\n"
      "</head><body>\n"
      "<IFRAME class=\"x\" src=\"admin-panels.html?tab=1\">\nfallback\n</iframe>\n\n\n  \n\n"
      "<div class=\"orvex-admin-panel\">\n<p>inner</p></div><p>kept</p></div>\n"
      "<div id=\"admin-panel-root\">x</div>"
      "<div class=\"content\">stays</div>\n"
      "</body></html>";
  const std::string cleaned = cleaner.clean_text(page, "prod");
  // Removing the link and script lines leaves three newlines after the title, which the blank-line
  // rule squeezes to two; the blank run after the iframe is squeezed the same way.
  EXPECT_EQ(cleaned,
            "<html><HEAD><title>t</title>\n\n"
            "    <!-- ORVEX Admin Panels removed for prod deployment -->\n</head><body>\n\n"
            "<p>kept</p></div>\n"
            "<div class=\"content\">stays</div>\n"
            "</body></html>");
}

TEST(AdminPanelCleaner, AddsTheCommentEvenWithoutPanelsAndLeavesPagesWithoutHead) {
  const AdminPanelCleaner cleaner;
  // The comment goes before </head> even when no panel was found; a page without </head> comes
  // back unchanged.
  EXPECT_EQ(cleaner.clean_text("<head></head>", "prod"),
            "<head>    <!-- ORVEX Admin Panels removed for prod deployment -->\n</head>");
  EXPECT_EQ(cleaner.clean_text("<p>plain</p>", "prod"), "<p>plain</p>");
}

// Backups of restored pages clean them again: the head keeps one comment, however often,
// and a page that gathered several from earlier cycles is brought back to one.
TEST(AdminPanelCleaner, CleaningAgainChangesNothing) {
  const AdminPanelCleaner cleaner;
  const std::string comment = "    <!-- ORVEX Admin Panels removed for prod deployment -->\n";
  // The third page has two heads, so each of them must end up with exactly one comment.
  const std::string pages[] = {
      "<html><head>\n<title>t</title>\n</head><body><div class=\"admin-panel\">x</div></body></html>",
      "<head>\n\n\n\n</head>\n<p>a</p>",
      "<head></head><head></head>",
      "<p>no head</p>",
  };
  for (const std::string& page : pages) {
    const std::string once = cleaner.clean_text(page, "prod");
    EXPECT_EQ(cleaner.clean_text(once, "prod"), once) << page;
    EXPECT_EQ(cleaner.clean_text(cleaner.clean_text(once, "prod"), "prod"), once) << page;
  }
  // Three stacked comments come back as one, because the cleaner strips the comment repeatedly
  // until the text stops shrinking before adding it again.
  EXPECT_EQ(cleaner.clean_text("<head><title>t</title>\n" + comment + comment + comment + "</head>", "prod"),
            "<head><title>t</title>\n" + comment + "</head>");
}

// Cleaning a copy never writes through a link into the page it points to.
TEST(AdminPanelCleaner, TreeLeavesLinkedPagesAlone) {
  testing::TempDir temp;
  const std::string page = "<head></head><div class=\"admin-panel\">p</div>";
  put(temp.path() / "project" / "index.html", page);
  fs::create_directories(temp.path() / "copy");
  // The link inside the copy points at the project's own page; clean_tree checks symlink_status,
  // so the link is skipped rather than followed.
  fs::create_symlink(temp.path() / "project" / "index.html", temp.path() / "copy" / "linked.html");
  // dev-only in prod removes panels, so the walk actually runs here.
  AdminPanelCleaner().clean_tree(temp.path() / "copy", "dev-only", "prod");
  EXPECT_EQ(slurp(temp.path() / "project" / "index.html"), page);
}

TEST(AdminPanelCleaner, TreeKeepsEverythingWhenPanelsStay) {
  testing::TempDir temp;
  const std::string page = "<head></head><div class=\"admin-panel\">p</div>";
  put(temp.path() / "index.html", page);
  put(temp.path() / "admin-panels.html", "<head></head>");
  // all-environments keeps panels in prod, so clean_tree returns before touching any file.
  AdminPanelCleaner().clean_tree(temp.path(), "all-environments", "prod");
  EXPECT_EQ(slurp(temp.path() / "index.html"), page);
  EXPECT_TRUE(fs::exists(temp.path() / "admin-panels.html"));

  put(temp.path() / "deep" / "page.html", page);
  put(temp.path() / "deep" / "admin-panels.html", "<head></head>");
  // notes.txt holds panel markup but lacks the .html extension, so it must survive untouched.
  put(temp.path() / "notes.txt", page);
  AdminPanelCleaner().clean_tree(temp.path(), "dev-only", "prod");
  EXPECT_FALSE(fs::exists(temp.path() / "admin-panels.html"));
  EXPECT_TRUE(fs::exists(temp.path() / "deep" / "admin-panels.html")) << "only the top-level panel page goes";
  // The nested page loses its panel div and gains the head comment.
  EXPECT_EQ(slurp(temp.path() / "deep" / "page.html"),
            "<head>    <!-- ORVEX Admin Panels removed for prod deployment -->\n</head>");
  EXPECT_EQ(slurp(temp.path() / "notes.txt"), page);
}

}  // namespace
}  // namespace orvex::backups
