/*
 * Tests for the HTML builder's host parsing, timestamp format, module and page saves, and page
 * export. The BuildersTest fixture supplies the context and the helpers used here: make_project,
 * the trip and blotter paths, read_json and text. The save tests read both the trip folder's
 * orvex_dropper.json and the blotter, to show that one save writes the same html_builder data to
 * each. They also show that a host with no project writes only the template's tracking file. The
 * export tests check file names and module markup, and show that a bad name stops the export
 * before any file or folder is made.
 */
#include "builders/html_builder.h"

#include "builders/builders_test_support.h"
#include "http/refusal.h"

namespace orvex::builders {
namespace {

using test::BuildersTest;

TEST(ProjectFromHost, OnlyOneLowerCaseLabelBeforeLocalhost) {
  // A single label of lower-case letters, digits and hyphens before .localhost, with or without a
  // port, names the project. Upper case, an underscore, two labels, a bare localhost, a colon with
  // no port and an IP address all give nullopt.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"my-site.localhost:9847", "my-site"}, {"site2.localhost", "site2"}, {"localhost:9847", std::nullopt},
      {"My-Site.localhost:9847", std::nullopt}, {"a.b.localhost:9847", std::nullopt},
      {"my_site.localhost", std::nullopt}, {"site.localhost:", std::nullopt}, {"127.0.0.1:9847", std::nullopt}};
  for (const auto& [host, expected] : cases) EXPECT_EQ(project_from_host(host), expected) << host;
}

TEST(UtcStamp, HasMicrosecondsAndZ) {
  const std::string stamp = utc_now_iso_z();
  // The stamp is 27 characters: 10 for the date, T at index 10, 8 for the time, a dot at index 19,
  // six microsecond digits and the final Z.
  ASSERT_EQ(stamp.size(), 27u) << stamp;
  EXPECT_EQ(stamp[10], 'T');
  EXPECT_EQ(stamp[19], '.');
  EXPECT_EQ(stamp.back(), 'Z');
}

class HtmlBuilderSave : public BuildersTest {};

TEST_F(HtmlBuilderSave, ModulesGoToIndexBeforeAnyPagesSaveAndMirrorIntoTheBlotter) {
  make_project("site", Json{{"image_usage", Json::object()}});
  const BuilderTarget target = builder_target(context, "site.localhost:9847");
  const Json modules = Json::array({{{"type", "text"}, {"id", "m1"}}});
  // No pages were saved before, so the modules land on the index page.
  const ModuleSave saved = save_builder_modules(target, modules, Json{{"theme", "dark"}});
  EXPECT_EQ(saved.page, "index");
  EXPECT_EQ(saved.modules_count, 1u);

  // The same builder data and timestamp must reach both the tracking file and the blotter.
  for (const fs::path& path : {trip("site") / "orvex_dropper.json", blotter("site")}) {
    const Json doc = read_json(path);
    EXPECT_EQ(doc["html_builder"]["pages"]["index"]["modules"], modules) << path;
    EXPECT_EQ(doc["html_builder"]["settings"]["theme"], "dark");
    EXPECT_EQ(doc["html_builder"]["last_modified"], saved.timestamp);
    EXPECT_EQ(doc["last_modified"], saved.timestamp);
  }
  // The save merges into the existing document, so the image_usage member given to make_project
  // survives, and the blotter is marked as an html project.
  EXPECT_TRUE(read_json(trip("site") / "orvex_dropper.json").contains("image_usage"));
  EXPECT_EQ(read_json(blotter("site"))["project_type"], "html");
}

TEST_F(HtmlBuilderSave, AfterAPagesSaveModulesReplaceOnlyTheCurrentPage) {
  make_project("site");
  const BuilderTarget target = builder_target(context, "site.localhost");
  const Json pages = {{"index", {{"title", "Home"}, {"modules", Json::array({{{"id", "keep"}}})}}},
                      {"about", {{"title", "About"}, {"modules", Json::array({{{"id", "old"}}})}}}};
  // about becomes the current page, so the modules save that follows targets it and leaves index
  // and about's title alone.
  save_builder_pages(target, pages, "about");
  save_builder_modules(target, Json::array({{{"id", "new"}}}), Json::object());

  for (const fs::path& path : {trip("site") / "orvex_dropper.json", blotter("site")}) {
    const Json builder = read_json(path)["html_builder"];
    EXPECT_EQ(builder["current_page"], "about");
    EXPECT_EQ(builder["pages"]["index"]["modules"][0]["id"], "keep") << path;
    EXPECT_EQ(builder["pages"]["about"]["modules"], Json::array({{{"id", "new"}}})) << path;
    EXPECT_EQ(builder["pages"]["about"]["title"], "About");
  }
}

TEST_F(HtmlBuilderSave, TemplateSaveNeedsTheStarterFolderAndTouchesNoProject) {
  make_project("site", Json());
  const BuilderTarget target = builder_target(context, "localhost:9847");
  // A bare localhost host names no project, so the target is the template's tracking file.
  EXPECT_FALSE(target.dev_project);
  // That file's parent folder does not exist yet, so the save throws and must not create the file.
  EXPECT_THROW(save_builder_modules(target, Json::array(), Json::object()), std::runtime_error);
  EXPECT_FALSE(fs::exists(target.tracking_file));

  fs::create_directories(target.tracking_file.parent_path());
  save_builder_modules(target, Json::array({{{"id", "t"}}}), Json::object());
  EXPECT_EQ(read_json(target.tracking_file)["html_builder"]["pages"]["index"]["modules"][0]["id"], "t");
  // Once the folder exists the save succeeds, but it leaves the project's blotter and trip folder
  // untouched.
  EXPECT_FALSE(read_json(blotter("site")).contains("html_builder"));
  EXPECT_FALSE(fs::exists(trip("site") / "orvex_dropper.json"));
}

TEST_F(HtmlBuilderSave, MissingTripFolderFailsWithoutCreatingIt) {
  const BuilderTarget target = builder_target(context, "ghost.localhost:9847");
  EXPECT_THROW(save_builder_pages(target, Json::object(), "index"), std::runtime_error);
  // The failed save must not leave a trip folder for a project that was never made.
  EXPECT_FALSE(fs::exists(trip("ghost")));
}

class PageExportTest : public BuildersTest {};

TEST_F(PageExportTest, WritesStoredModulesInOrderWithPlaceholdersAndSlugs) {
  make_project("site");
  const Json pages = Json::parse(R"({
    "index": {"title": "Home", "slug": "index.html", "modules": [
      {"type": "navigation", "order": 5, "showOnAllPages": true, "id": "nav"},
      {"type": "text", "content": "Hello", "order": 1}]},
    "contact": {"title": "Contact", "modules": [{"type": "button", "text": "Write"}]}})");
  const PageExport result = export_pages(trip("site") / "exported", pages);
  // index keeps its slug, and contact, which has none, gets its key plus .html. The list follows
  // the order in which the pages are given.
  EXPECT_EQ(result.files, (std::vector<std::string>{"index.html", "contact.html"}));
  const std::string index = text(trip("site") / "exported" / "index.html");
  // Navigation, with order 5, still comes before the text with order 1, so the stored sequence,
  // not ascending order values, decides placement. The page export also renders navigation as a
  // placeholder.
  EXPECT_LT(index.find("[navigation module]"), index.find(">Hello</div>")) << index;
  const std::string contact = text(trip("site") / "exported" / "contact.html");
  EXPECT_NE(contact.find(">Write</a>"), std::string::npos);
  EXPECT_EQ(contact.find("navigation"), std::string::npos) << "global modules play no part in the page export";
}

TEST_F(PageExportTest, RefusesNamesThatAreNotPlainBeforeWritingAnything) {
  make_project("site");
  const std::pair<const char*, const char*> bad[] = {
      {R"({"a": {"slug": "ok.html"}, "b": {"slug": "../evil.html"}})", "../evil.html"},
      {R"({"a": {"slug": "sub\\x.html"}})", "sub\\x.html"},
      {R"({"a": {"slug": ".."}})", ".."},
      {R"({"a": {"slug": ""}})", "\"\""},
      {R"({"a/b": {}})", "a/b.html"}};
  for (const auto& [pages, shown] : bad) {
    // Each bad name is refused with 400 and shown in the message. In the first case a valid page
    // comes before the bad one, so names are checked before anything is written.
    EXPECT_REFUSED(export_pages(trip("site") / "exported", Json::parse(pages)), 400, shown);
    EXPECT_FALSE(fs::exists(trip("site") / "exported")) << pages;
  }
  // Nothing named evil.html appears under context.data either.
  EXPECT_FALSE(fs::exists(context.data / "evil.html"));
}

}  // namespace
}  // namespace orvex::builders
