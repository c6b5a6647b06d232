/*
 * Tests panel_project against a ModelTest data folder, with static_dir pointed at the shipped
 * resources so that real panel files are read. It covers which root page each project type gets,
 * how add and remove treat the blotter's admin_modules record and last_modified, and that refusals
 * leave both the page and the blotter as they were.
 */
#include "sitetools/panel_project.h"

#include <gtest/gtest.h>

#include "http/refusal.h"
#include "projects/model_test_context.h"
#include "sitetools/root_page.h"

namespace orvex::sitetools {
namespace {

using Json = core::Json;

class PanelProjectTest : public projects::test::ModelTest {
 protected:
  // The shipped static folder from the source tree, so add_panel inserts the real panel markup.
  PanelProjectTest() { context.static_dir = fs::path(ORVEX_SOURCE_DIR) / "resources" / "static"; }
  // The blotter sits in the project's own folder under data, named orvex_blotter.json.
  Json blotter(const std::string& name) { return read_json(context.data / name / "orvex_blotter.json"); }
};

// The page a panel goes into is the one the preview shows at "/".
TEST_F(PanelProjectTest, RootPageIsTheProjectsOwnIndexElseThePreviewLandingPage) {
  struct Case { std::string type; std::vector<std::string> files; std::string expected; };
  // Each case lists the files present and the page expected. An html project's own index.html wins
  // over the trip's, and site/source/index.html is not picked. A gallery prefers the trip's
  // timeline index and falls back to the trip index. A tutorial takes location/white-room.html
  // over location/index.html. A react project takes source/dist/index.html.
  const std::vector<Case> cases = {
      {"html", {"site_trip/index.html", "site/source/index.html"}, "site_trip/index.html"},
      {"html", {"site/index.html", "site_trip/index.html"}, "site/index.html"},
      {"gallery", {"site_trip/index.html", "site_trip/timeline/index.html"}, "site_trip/timeline/index.html"},
      {"gallery", {"site_trip/index.html"}, "site_trip/index.html"},
      {"tutorial", {"site_trip/location/index.html", "site_trip/location/white-room.html"},
       "site_trip/location/white-room.html"},
      {"react", {"site/source/dist/index.html"}, "site/source/dist/index.html"},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty data folder, so files from earlier cases cannot decide the
    // answer.
    fs::remove_all(context.data);
    make_project("site", {{"project_type", c.type}}, /*with_trip=*/false);
    for (const std::string& file : c.files) write_file(context.data / file, "<body></body>");
    EXPECT_EQ(root_page_for(context, "site"), context.data / c.expected) << c.type << " " << c.expected;
  }
}

TEST_F(PanelProjectTest, AddRegistersTheModuleOnceAndRemoveKeepsTheRecord) {
  // last_modified starts as "old" so the test can see it replaced.
  make_project("site", {{"last_modified", "old"}});
  const fs::path page = context.data / "site_trip" / "index.html";
  write_file(page, "<html><body><p>Hi</p></body></html>");

  add_panel(context, "site", "folder-size");
  EXPECT_EQ(active_panels(context, "site"), std::vector<std::string>{"folder-size"});
  EXPECT_EQ(blotter("site")["admin_modules"]["folder-size"],
            (Json{{"enabled", true}, {"version", "1.0.0"}, {"name", "Folder Size"}, {"description", "folder-size module"}}));
  // update_blotter stamped a fresh time after the add.
  EXPECT_NE(blotter("site")["last_modified"], "old");

  // A record the user switched off stays off when the panel is added again.
  Json changed = blotter("site");
  // The record is switched off by hand before the remove and re-add below.
  changed["admin_modules"]["folder-size"]["enabled"] = false;
  core::write_json_file(context.data / "site" / "orvex_blotter.json", changed);
  remove_panel(context, "site", "folder-size");
  // Removal gives back the page byte for byte, with no stray line feeds.
  EXPECT_EQ(*core::read_text_file(page), "<html><body><p>Hi</p></body></html>");
  EXPECT_TRUE(active_panels(context, "site").empty());
  add_panel(context, "site", "folder-size");
  // register_module saw an existing record and left it as it was.
  EXPECT_EQ(blotter("site")["admin_modules"]["folder-size"]["enabled"], false);
  EXPECT_EQ(panel_module_record("seo-analyzer")["name"], "Seo Analyzer");
}

TEST_F(PanelProjectTest, RefusalsWriteNothing) {
  auto refusal_of = [&](auto&& call) -> std::string {
    try {
      call();
    } catch (const http::Refusal& refusal) {
      return std::to_string(refusal.status()) + " " + refusal.what();
    }
    return "no refusal";
  };
  // No project folder means no page: add is refused with 404, while active_panels just returns an
  // empty list.
  EXPECT_EQ(refusal_of([&] { add_panel(context, "nowhere", "folder-size"); }), "404 index.html not found");
  EXPECT_TRUE(active_panels(context, "nowhere").empty());

  make_project("site", {{"last_modified", "old"}});
  write_file(context.data / "site_trip" / "index.html", "<body></body>");
  // "clock" is not in the panel table, so the page edit's own error text comes back as a 400.
  EXPECT_EQ(refusal_of([&] { add_panel(context, "site", "clock"); }), "400 Unknown panel type: clock");
  add_panel(context, "site", "orvex-health");
  Json before = blotter("site");
  // The second add is refused by detection before update_blotter runs, so the blotter, including
  // last_modified, is unchanged.
  EXPECT_EQ(refusal_of([&] { add_panel(context, "site", "orvex-health"); }), "400 Panel already exists in project");
  EXPECT_EQ(blotter("site"), before);

  // Without a blotter the page still changes.
  write_file(context.data / "bare" / "index.html", "<body></body>");
  // "bare" has only an index.html and no blotter; update_blotter returns early and creates none.
  add_panel(context, "bare", "folder-size");
  EXPECT_FALSE(fs::exists(context.data / "bare" / "orvex_blotter.json"));
  EXPECT_EQ(active_panels(context, "bare"), std::vector<std::string>{"folder-size"});
}

}  // namespace
}  // namespace orvex::sitetools
