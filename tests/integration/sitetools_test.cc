// Admin panels, SEO edits and the palette through the running workbench.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "support/server_fixture.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

const std::string kPage = "<!doctype html>\n<html><head>\n<title>Shop</title>\n</head>\n<body>\n<h1>Mountain Trails</h1>\n</body>\n</html>\n";

class SiteToolsTest : public testing::ServerTest {
 protected:
  static void SetUpTestSuite() {
    start_server();
    if (::testing::Test::HasFatalFailure()) return;
    write(server->data() / "shop" / "orvex_blotter.json", R"({"dev_project": "shop", "project_type": "html"})");
    write(server->data() / "shop_trip" / "index.html", kPage);
  }

  static httplib::Result post(const std::string& path, const std::string& body) {
    return server->client()->Post(path, body, "application/json");
  }

  static void expect_answer(const httplib::Result& result, int status, const Json& body) {
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, status) << result->body;
    EXPECT_EQ(Json::parse(result->body), body);
  }
};

TEST_F(SiteToolsTest, PanelsGoIntoThePreviewedPageAndComeOutAgain) {
  const fs::path page = server->data() / "shop_trip" / "index.html";
  expect_answer(post("/api/project/shop/admin-panels/add", R"({"panel_type": "seo-analyzer"})"), 200,
                {{"success", true}, {"message", "Panel seo-analyzer added successfully"}});
  expect_answer(post("/api/project/shop/admin-panels/add", R"({"panel_type": "seo-analyzer"})"), 400,
                {{"success", false}, {"error", "Panel already exists in project"}});
  expect_answer(post("/api/project/shop/admin-panels/add", R"({"panel_type": "folder-size"})"), 200,
                {{"success", true}, {"message", "Panel folder-size added successfully"}});
  expect_answer(server->client()->Get("/api/project/shop/admin-panels/active"), 200,
                {{"panels", {"folder-size", "seo-analyzer"}}});

  // The preview serves the page with the panel, and the panel's own files pass through.
  const std::string host = "shop.localhost:" + std::to_string(server->port());
  auto shown = server->client()->Get("/", {{"Host", host}});
  ASSERT_TRUE(shown);
  EXPECT_NE(shown->body.find("id=\"folder-size-script\""), std::string::npos);
  auto script = server->client()->Get("/static/admin-panels/folder-size.js", {{"Host", host}});
  ASSERT_TRUE(script);
  EXPECT_EQ(script->status, 200);
  EXPECT_NE(script->body.find("folder-sizes"), std::string::npos);

  const Json blotter = Json::parse(read(server->data() / "shop" / "orvex_blotter.json"));
  EXPECT_EQ(blotter["admin_modules"]["seo-analyzer"]["name"], "Seo Analyzer");

  expect_answer(post("/api/project/shop/admin-panels/remove", R"({"panel_type": "folder-size"})"), 200,
                {{"success", true}, {"message", "Panel folder-size removed successfully"}});
  expect_answer(post("/api/project/shop/admin-panels/remove", R"({"panel_type": "seo-analyzer"})"), 200,
                {{"success", true}, {"message", "Panel seo-analyzer removed successfully"}});
  const std::string now = read(page);
  EXPECT_EQ(now.find("seo-analyzer-script"), std::string::npos);
  // The page's own title went into the metadata block; around the block the page is as before.
  EXPECT_NE(now.find("<!-- SEO Meta Tags -->\n<title>Shop</title>\n"), std::string::npos) << now;
  EXPECT_EQ(now.find("<title>", now.find("<title>") + 1), std::string::npos) << "one title";
  EXPECT_TRUE(now.ends_with("<!-- END ORVEX Meta Management -->\n\n</head>\n<body>\n"
                            "<h1>Mountain Trails</h1>\n</body>\n</html>\n"))
      << "the page around the metadata block is as before:\n" << now;
  EXPECT_TRUE(Json::parse(read(server->data() / "shop" / "orvex_blotter.json"))["admin_modules"].contains("folder-size"));
}

// Every starter gets the panel on the page its preview shows at "/", and loses it again.
TEST_F(SiteToolsTest, PanelsWorkOnEveryStarter) {
  const std::string port = std::to_string(server->port());
  for (const std::string type : {"react", "html", "gallery", "tutorial"}) {
    SCOPED_TRACE(type);
    const std::string id = "st-" + type;
    auto created = server->client()->Post("/create-project", httplib::Params{
        {"projectName", "Tools " + type}, {"projectType", type}, {"devProject", id}});
    ASSERT_TRUE(created);
    ASSERT_EQ(created->status, 200) << created->body;
    // Panels go into the project's home page at the top of its folder; the site itself and
    // its preview stay as they are.
    const std::string home = "/files/" + id + "/index.html";
    auto before = server->client()->Get(home);
    ASSERT_TRUE(before);
    ASSERT_EQ(before->status, 200);
    auto preview_before = server->client()->Get("/", {{"Host", id + ".localhost:" + port}});
    expect_answer(post("/api/project/" + id + "/admin-panels/add", R"({"panel_type": "orvex-health"})"), 200,
                  {{"success", true}, {"message", "Panel orvex-health added successfully"}});
    auto shown = server->client()->Get(home);
    ASSERT_TRUE(shown);
    EXPECT_NE(shown->body.find("id=\"orvex-health-script\""), std::string::npos);
    EXPECT_EQ(server->client()->Get("/", {{"Host", id + ".localhost:" + port}})->body, preview_before->body);
    expect_answer(post("/api/project/" + id + "/admin-panels/remove", R"({"panel_type": "orvex-health"})"), 200,
                  {{"success", true}, {"message", "Panel orvex-health removed successfully"}});
    EXPECT_EQ(server->client()->Get(home)->body, before->body);
  }
}

TEST_F(SiteToolsTest, PanelRefusals) {
  struct Case { std::string path, body; int status; std::string error; };
  for (const Case& c : std::vector<Case>{
           {"/api/project/shop/admin-panels/add", "{}", 400, "panel_type required"},
           {"/api/project/shop/admin-panels/remove", R"({"panel_type": ""})", 400, "panel_type required"},
           {"/api/project/ghost/admin-panels/add", R"({"panel_type": "folder-size"})", 404, "index.html not found"},
           {"/api/project/shop/admin-panels/add", R"({"panel_type": "clock"})", 400, "Unknown panel type: clock"},
           {"/api/project/shop/admin-panels/remove", R"({"panel_type": "clock"})", 400, "Unknown panel type: clock"}}) {
    expect_answer(post(c.path, c.body), c.status, {{"success", false}, {"error", c.error}});
  }
  auto bad = post("/api/project/shop/admin-panels/add", "{not json");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 500);
  expect_answer(server->client()->Get("/api/project/ghost/admin-panels/active"), 404, {{"detail", "Project not found"}});
  auto dialog = server->client()->Get("/api/admin-panels/export-dialog");
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->status, 200);
  EXPECT_NE(dialog->get_header_value("Content-Type").find("text/html"), std::string::npos);
  EXPECT_NE(dialog->body.find("all-environments"), std::string::npos);
}

TEST_F(SiteToolsTest, SeoAnalysisAndEditsOfTheRootPage) {
  write(server->data() / "blog" / "orvex_blotter.json", R"({"project_type": "html"})");
  write(server->data() / "blog" / "index.html",
        "<head><title>Blog</title><meta name=\"description\" content=\"old\">"
        "<style id=\"orvex-responsive-vars\">x</style></head><body><h2>Trails and trails</h2></body>");
  auto analysis = server->client()->Get("/api/project/blog/seo-analysis");
  ASSERT_TRUE(analysis);
  const Json result = Json::parse(analysis->body);
  EXPECT_EQ(result["seo_score"], 70);
  EXPECT_EQ(result["top_keywords"], Json::parse(R"([{"word": "trails", "count": 2}])"));
  expect_answer(server->client()->Get("/api/project/nothing/seo-analysis"), 404, {{"error", "Project not found"}});

  expect_answer(post("/api/project/blog/update-meta-tags", R"({"title": "New", "description": "Fresh"})"), 200,
                {{"success", true}});
  expect_answer(post("/api/project/blog/update-breakpoints", R"({"tablet_max": "900px"})"), 200, {{"success", true}});
  expect_answer(post("/api/project/blog/update-social-tags", R"({"og_title": "x"})"), 200, {{"success", true}});
  EXPECT_EQ(read(server->data() / "blog" / "index.html"),
            "<head><title>New</title><meta name=\"description\" content=\"Fresh\">"
            "<style id=\"orvex-responsive-vars\">\n  :root {\n    --tablet-max: 900px;\n  }\n</style></head>"
            "<body><h2>Trails and trails</h2></body>");
  expect_answer(post("/api/project/nothing/update-meta-tags", R"({"title": "x"})"), 404,
                {{"success", false}, {"error", "index.html not found"}});
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A good page keeps its own title and description through adding, removing and adding the
// SEO panel: they move into the managed block, which is the one the browser reads.
TEST_F(SiteToolsTest, SeoPanelCycleKeepsThePagesTitleAndDescription) {
  const fs::path page = server->data() / "trail_trip" / "index.html";
  write(server->data() / "trail" / "orvex_blotter.json", R"({"dev_project": "trail", "project_type": "html"})");
  write(page, "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Trail Shop</title>\n"
              "<meta content=\"Boots and maps\" name=\"description\">\n</head>\n<body>\n<h1>Trail Shop</h1>\n</body>\n</html>\n");
  for (const char* action : {"add", "remove", "add"}) {
    SCOPED_TRACE(action);
    ASSERT_EQ(post(std::string("/api/project/trail/admin-panels/") + action, R"({"panel_type": "seo-analyzer"})")->status, 200);
    const std::string now = read(page);
    EXPECT_EQ(occurrences(now, "<title"), 1u) << now;
    EXPECT_NE(now.find("<title>Trail Shop</title>"), std::string::npos);
    EXPECT_EQ(occurrences(now, "name=\"description\""), 1u);
    EXPECT_NE(now.find("<meta name=\"description\" content=\"Boots and maps\">"), std::string::npos);
    EXPECT_EQ(now.find("Your Project Title"), std::string::npos);
    EXPECT_EQ(now.find("Your project description here"), std::string::npos);
    EXPECT_EQ(occurrences(now, "<meta charset"), 1u);
    EXPECT_EQ(occurrences(now, "<!-- ORVEX Meta Management"), 1u);
  }
  const Json analysis = Json::parse(server->client()->Get("/api/project/trail/seo-analysis")->body);
  EXPECT_EQ(analysis["meta_tags"]["title"], Json::array({"Trail Shop"}));
  EXPECT_EQ(analysis["meta_tags"]["og_title"], Json::array({"Trail Shop"}));
  EXPECT_EQ(analysis["meta_tags"]["description"], Json::array({"Boots and maps"}));
}

// The analysis reads what the preview serves, audits each page and names the worst first.
TEST_F(SiteToolsTest, SeoAnalysisAuditsTheServedPages) {
  const fs::path project = server->data() / "audited";
  write(project / "orvex_blotter.json", R"({"dev_project": "audited", "project_type": "html"})");
  write(project / "index.html", "<!doctype html><html lang=\"en\"><head><meta name=\"viewport\" content=\"width=device-width\">"
                                "<title>Home</title><meta content=\"All about us\" name=\"description\"></head>"
                                "<body><h1>Home</h1><a href=\"about.html\">About us</a></body></html>");
  write(project / "about.html", "<html><head><title>About</title><meta name=\"robots\" content=\"noindex,nofollow\"></head>"
                                "<body><h1>About</h1><a href=\"javascript:back()\">click here</a><img src=\"me.jpg\"></body></html>");
  for (const char* copy : {"backup/1.0/index.html", "node_modules/x/index.html", ".cache/index.html"}) {
    write(project / copy, "<title>Old copy</title>");
  }
  auto answer = server->client()->Get("/api/project/audited/seo-analysis");
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200) << answer->body;
  const Json result = Json::parse(answer->body);
  EXPECT_EQ(result["files_scanned"], 2);
  EXPECT_EQ(result["meta_tags"]["title"], Json::array({"About", "Home"}));
  EXPECT_EQ(result["meta_tags"]["description"], Json::array({"All about us"}));
  EXPECT_EQ(result["seo_score"], 70);
  ASSERT_EQ(result["audits"].size(), 2u);
  EXPECT_EQ(result["audits"][0]["page"], "about.html") << "the worse page first";
  std::vector<std::string> failed;
  for (const Json& audit : result["audits"][0]["results"]) {
    if (!audit["passed"].get<bool>()) failed.push_back(audit["id"]);
  }
  EXPECT_EQ(failed, (std::vector<std::string>{"meta-description", "is-crawlable", "crawlable-anchors", "image-alt",
                                              "html-lang", "viewport"}));
  for (const Json& audit : result["audits"][1]["results"]) EXPECT_TRUE(audit["passed"].get<bool>()) << audit.dump();
}

TEST_F(SiteToolsTest, PaletteIsWrittenBackedUpAndRestoredUnderTheWorkingDirectory) {
  const fs::path static_dir = server->home() / "static";
  fs::create_directories(static_dir);
  auto refused = post("/update-palette", R"({"css": "a{}"})");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 422);
  expect_answer(post("/update-palette", R"({"css": "a{}", "filename": "orvex_complete_palette.css"})"), 403,
                {{"detail", "Only palette file updates allowed"}});
  expect_answer(post("/restore-palette", ""), 404, {{"detail", "No backup file found"}});

  for (const char* css : {":root{--primary:#111111}", ":root{--primary:#222222}"}) {
    auto saved = post("/update-palette", Json{{"css", css}, {"filename", "orvex-complete-palette.css"}}.dump());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->status, 200);
    EXPECT_EQ(Json::parse(saved->body)["message"], "Palette file updated successfully");
  }
  EXPECT_EQ(server->client()->Get("/palette.css")->body, ":root{--primary:#222222}");
  expect_answer(post("/restore-palette", ""), 200, {{"success", true}, {"message", "Palette restored from backup"}});
  EXPECT_EQ(read(static_dir / "css" / "orvex-complete-palette.css"), ":root{--primary:#111111}");
  const Json info = Json::parse(server->client()->Get("/palette-info")->body);
  EXPECT_EQ(info["current_exists"], true);
  EXPECT_EQ(info["backup_exists"], true);
  EXPECT_TRUE(server->wait_for_output("Palette updated: orvex-complete-palette.css at ", 1000));
  auto page = server->client()->Get("/palette");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("palette_editor.js"), std::string::npos);
}

}  // namespace
}  // namespace orvex
