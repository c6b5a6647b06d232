/*
 * Tests global-module merging directly, then runs whole site exports against a table-driven fake
 * downloader. The fixture builds a dist folder with assets and a local image. Each test fills the
 * response table and the project's tracking files, runs the export and inspects the written files
 * and recorded requests.
 */
#include "builders/static_export.h"

#include "builders/builders_test_support.h"
#include "http/refusal.h"

namespace orvex::builders {
namespace {

using test::BuildersTest;

// Traces which global modules each page receives and where they land.
TEST(GlobalModules, JoinEveryPageOnceAtTheirOrder) {
  const Json pages = Json::parse(R"({
    "index": {"modules": [{"id": "nav", "showOnAllPages": true, "order": 0, "v": "first"},
                          {"id": "body", "order": 2}]},
    "about": {"modules": [{"id": "text", "order": 1}, {"id": "nav2", "showOnAllPages": 1, "order": 3},
                          {"id": "nav", "showOnAllPages": true, "v": "second"}, {"id": "x", "showOnAllPages": "yes"}]},
    "empty": {}})");
  auto ids = [](const std::vector<Json>& modules) {
    std::vector<std::string> out;
    for (const Json& m : modules) out.push_back(m["id"].get<std::string>() + (m.contains("v") ? ":" + m["v"].get<std::string>() : ""));
    return out;
  };
  // For "index", nav comes from its own modules, and nav2 (order 3) joins from about after body
  // (order 2). x is not global because its flag is the string "yes".
  EXPECT_EQ(ids(modules_with_globals(pages, "index")), (std::vector<std::string>{"nav:first", "body", "nav2"}));
  // "about" has its own module with id "nav"; the global copy from index is not added.
  // Modules without order count as 0 and keep their place among equals.
  EXPECT_EQ(ids(modules_with_globals(pages, "about")), (std::vector<std::string>{"nav:second", "x", "text", "nav2"}));
  // A page with no modules receives index's "nav" (the first one seen) and nav2, ordered 0 then 3.
  EXPECT_EQ(ids(modules_with_globals(pages, "empty")), (std::vector<std::string>{"nav:first", "nav2"}));
}

TEST(GlobalModules, ModulesWithoutIdShareOneAbsentId) {
  const Json pages = Json::parse(R"({
    "a": {"modules": [{"showOnAllPages": true, "v": 1}, {"showOnAllPages": true, "v": 2}]},
    "b": {"modules": [{"v": 3}]}, "c": {}})");
  // b's own id-less module shares the null id with the globals, so none of them is added.
  EXPECT_EQ(modules_with_globals(pages, "b").size(), 1u);
  const auto c = modules_with_globals(pages, "c");
  ASSERT_EQ(c.size(), 1u);
  // Only the first id-less global, v 1, reaches c. The second has the same null id.
  EXPECT_EQ(c[0]["v"], 1);
}

// Answers from a table of URLs instead of the network.
std::map<std::string, std::string>* g_responses = nullptr;
// Downloader is a plain function pointer that cannot capture, so these globals are pointed at the
// fixture's members in SetUp.
std::vector<std::string>* g_requested = nullptr;
std::vector<net::Request>* g_requests = nullptr;
net::Response fake_download(const net::Request& request) {
  g_requested->push_back(request.url);
  g_requests->push_back(request);
  auto it = g_responses->find(request.url);
  // An unknown URL fails like a timeout, and the export records the exception text as the skip
  // reason.
  if (it == g_responses->end()) throw net::FetchError(net::Failure::kTimeout, "Timeout was reached");
  net::Response response;
  response.status = 200;
  response.body = it->second;
  return response;
}

class StaticExportTest : public BuildersTest {
 protected:
  void SetUp() override {
    g_responses = &responses;
    g_requested = &requested;
    g_requests = &requests;
    dist = context.data / "site" / "source" / "dist";
    // Each file's content is its own relative path, which is why local.svg is expected to read
    // "images/local.svg".
    for (const char* file : {"css/modules-styles.css", "js/site.js", "placeholder/logo.svg", "images/local.svg"}) {
      fs::create_directories((dist / file).parent_path());
      core::write_text_file(dist / file, file);
    }
  }
  fs::path out() const { return dist / "upload-to-live"; }

  std::map<std::string, std::string> responses;
  std::vector<std::string> requested;
  std::vector<net::Request> requests;
  fs::path dist;
};

// The record without a url is dropped. a.jpg appears in both buckets, so it is fetched twice.
const char* kTracking = R"({
  "image_usage": {
    "imgbb": {"images": [{"url": "https://i.example/a.jpg", "filename": "a.jpg"}, {"filename": "no-url.jpg"},
                         {"url": "https://i.example/b.jpg"}]},
    "linked": {"images": [{"url": "https://down.example/gone.png", "filename": "gone.png"},
                          {"url": "https://i.example/a.jpg"}]}},
  "html_builder": {"pages": {
    "index": {"title": "Home", "modules": [
      {"id": "nav", "type": "navigation", "showOnAllPages": true, "order": 0, "items": [{"label": "About", "url": "about.html"}]},
      {"id": "t", "type": "text", "order": 1, "content": "<img src=\"https://i.example/a.jpg\"><img src=\"https://i.example/a.jpg\">"}]},
    "about": {"title": "About", "slug": "about-us.html", "modules": [{"id": "i", "type": "image", "order": 2, "src": "https://i.example/b.jpg"}]}}}})";

TEST_F(StaticExportTest, WritesPagesImagesAndAssets) {
  responses = {{"https://i.example/a.jpg", "A"}, {"https://i.example/b.jpg", "B"}};
  make_project("site", Json::parse(kTracking));
  fs::create_directories(out());
  // A stale file in the export folder shows that the export clears the folder first.
  core::write_text_file(out() / "stale.html", "old");

  const StaticExport result = export_static_site(context, "site", fake_download);
  EXPECT_EQ(result.pages_created, 2u);
  // The four requests are a.jpg, b.jpg, gone.png and a.jpg again.
  EXPECT_EQ(result.images_downloaded, 3u);  // a.jpg twice, b.jpg once; gone.png failed
  EXPECT_EQ(result.files, (std::vector<std::string>{"index.html", "about-us.html"}));
  EXPECT_EQ(requested.size(), 4u);
  ASSERT_EQ(result.images_skipped.size(), 1u);
  EXPECT_EQ(result.images_skipped[0].url, "https://down.example/gone.png");
  EXPECT_EQ(result.images_skipped[0].reason, "Timeout was reached");
  // Addresses from a project's data: public ones only, within 10 s, a few redirects.
  for (const net::Request& request : requests) {
    // These defaults are what fetch_image leaves untouched.
    EXPECT_EQ(request.reach, net::Reach::kPublicOnly);
    EXPECT_EQ(request.timeout_seconds, 10);
    EXPECT_EQ(request.max_redirects, 5);
    EXPECT_EQ(request.max_body_bytes, net::kDefaultMaxBody);
  }
  EXPECT_FALSE(fs::exists(out() / "stale.html"));
  EXPECT_EQ(text(out() / "images" / "a.jpg"), "A");
  // b.jpg has no filename and one download preceded it, so it is named imgbb_1.jpg. The second
  // a.jpg follows the failed gone.png and is named external_2.jpg.
  EXPECT_EQ(text(out() / "images" / "imgbb_1.jpg"), "B");
  EXPECT_EQ(text(out() / "images" / "external_2.jpg"), "A");
  EXPECT_FALSE(fs::exists(out() / "images" / "gone.png"));
  EXPECT_EQ(text(out() / "images" / "local.svg"), "images/local.svg");
  for (const char* asset : {"css/modules-styles.css", "js/site.js", "placeholder/logo.svg"}) {
    EXPECT_TRUE(fs::exists(out() / asset)) << asset;
  }

  const std::string index = text(out() / "index.html");
  // The same URL met twice: the second file name wins, both occurrences are replaced.
  EXPECT_NE(index.find("<img src=\"images/external_2.jpg\"><img src=\"images/external_2.jpg\">"), std::string::npos) << index;
  const std::string about = text(out() / "about-us.html");
  // The global nav has order 0, so it renders before about's own image module (order 2).
  EXPECT_LT(about.find("<nav"), about.find("src=\"images/imgbb_1.jpg\"")) << about;
}

// The image picker records what it hands out in the project's image tracking file, not in
// the trip tracking file the pages live in; the export takes both, the trip file first.
TEST_F(StaticExportTest, DownloadsImagesThePickerRecordedBesideThePages) {
  // Module q's image is downloaded only in the second run, after the dist picker file is removed.
  const Json pages = Json::parse(R"({"index": {"modules": [
    {"id": "p", "type": "image", "src": "https://pick.example/photo.png"},
    {"id": "q", "type": "image", "src": "https://pick.example/root.png"}]}})");
  const Json trip_usage = Json::parse(R"({"linked": {"images": [{"url": "https://i.example/a.jpg", "filename": "a.jpg"}]}})");
  make_project("site", Json{{"image_usage", trip_usage}, {"html_builder", {{"pages", pages}}}});
  responses = {{"https://i.example/a.jpg", "A"}, {"https://pick.example/photo.png", "PHOTO"},
               {"https://pick.example/root.png", "ROOT"}};
  auto picked = [](const std::string& url, const std::string& name) {
    return Json{{"image_usage", {{"linked", {{"total_images", 2}, {"images", Json::array({
        {{"url", url}, {"filename", name}, {"uploaded_date", "2026-01-01"}, {"used_in_modules", Json::array()}},
        {{"url", "https://i.example/a.jpg"}, {"filename", "again.jpg"}}})}}}}}};
  };
  // The picker's record of a.jpg as again.jpg is dropped because the trip file already lists that
  // URL, so again.jpg is never written.
  core::write_json_file(dist / "orvex_dropper.json", picked("https://pick.example/photo.png", "photo.png"));
  // The project folder's file counts only when there is no dist tracking file.
  core::write_json_file(context.data / "site" / "orvex_dropper.json", picked("https://pick.example/root.png", "root.png"));

  StaticExport result = export_static_site(context, "site", fake_download);
  // The root picker file is ignored while the dist one exists, so root.png is not requested in
  // this run.
  EXPECT_EQ(requested, (std::vector<std::string>{"https://i.example/a.jpg", "https://pick.example/photo.png"}));
  EXPECT_EQ(result.images_downloaded, 2u);
  EXPECT_EQ(text(out() / "images" / "photo.png"), "PHOTO");
  EXPECT_FALSE(fs::exists(out() / "images" / "again.jpg"));
  EXPECT_NE(text(out() / "index.html").find("<img src=\"images/photo.png\""), std::string::npos);

  // With the dist picker file gone, the second run reads the root file and fetches root.png
  // instead.
  fs::remove(dist / "orvex_dropper.json");
  requested.clear();
  result = export_static_site(context, "site", fake_download);
  EXPECT_EQ(requested, (std::vector<std::string>{"https://i.example/a.jpg", "https://pick.example/root.png"}));
  EXPECT_EQ(text(out() / "images" / "root.png"), "ROOT");
  EXPECT_NE(text(out() / "index.html").find("<img src=\"images/root.png\""), std::string::npos);
}

// A broken image list of the picker's costs its images, not the export.
TEST_F(StaticExportTest, AnUnreadablePickerListIsPassedOver) {
  make_project("site", Json{{"html_builder", {{"pages", {{"index", {{"modules", Json::array()}}}}}}}});
  // Unreadable JSON in the picker file should cost only its image list.
  core::write_text_file(dist / "orvex_dropper.json", "{broken");
  const StaticExport result = export_static_site(context, "site", fake_download);
  EXPECT_EQ(result.pages_created, 1u);
  EXPECT_TRUE(requested.empty());
}

TEST_F(StaticExportTest, RefusesUnsafeImageNamesBeforeTouchingTheExport) {
  Json tracking = Json::parse(kTracking);
  // A path-like name appended to the linked bucket must trigger a 400 before any folder is cleared
  // or any download starts.
  tracking["image_usage"]["linked"]["images"].push_back({{"url", "https://x.example/p.png"}, {"filename", "../../p.png"}});
  make_project("site", tracking);
  fs::create_directories(out());
  core::write_text_file(out() / "kept.html", "kept");
  EXPECT_REFUSED(export_static_site(context, "site", fake_download), 400, "../../p.png");
  EXPECT_TRUE(fs::exists(out() / "kept.html"));
  EXPECT_TRUE(requested.empty());
}

TEST_F(StaticExportTest, MissingTrackingFileOrDistAreFailures) {
  EXPECT_REFUSED(export_static_site(context, "site", fake_download), 404,
                 "Project data not found. Make sure you've saved your pages.");
  make_project("other", Json{{"html_builder", {{"pages", Json::object()}}}});
  // Project "other" has a tracking file but no source/dist, so creating upload-to-live throws.
  EXPECT_THROW(export_static_site(context, "other", fake_download), fs::filesystem_error);
}

}  // namespace
}  // namespace orvex::builders
