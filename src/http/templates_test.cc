/*
 * Tests TemplateRenderer and file_version against temporary files. One template uses a partial, a
 * list, a boolean section, escaping and a number. file_version is checked against the file's
 * mtime, with and without a project folder, for missing paths, and through the lambda in a page.
 */
#include "http/templates.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/server_fixture.h"

namespace orvex::http {
namespace {

namespace fs = std::filesystem;

TEST(Templates, RendersValuesPartialsListsAndEscapes) {
  orvex::testing::TempDir temp;
  fs::create_directories(temp.path() / "partials");
  std::ofstream(temp.path() / "partials" / "head.html") << "<title>{{title}}</title>";
  std::ofstream(temp.path() / "page.html")
      << "{{> head}}|{{#projects}}[{{dev_project}}:{{size}}:{{#ready}}yes{{/ready}}]{{/projects}}|{{name}}|{{port}}";
  TemplateRenderer renderer(temp.path());
  Json values = Json::parse(R"({"title":"T","name":"<b>&","port":9847,
      "projects":[{"dev_project":"a","size":1.5,"ready":true},{"dev_project":"b","size":0,"ready":false}]})");
  // Size 0 renders "0" because numbers keep their JSON text.
  EXPECT_EQ(renderer.render("page.html", values),
            "<title>T</title>|[a:1.5:yes][b:0:]|&lt;b&gt;&amp;|9847");
  EXPECT_THROW(renderer.render("missing.html", values), TemplateNotFound);
}

TEST(Templates, FileVersionIsTheModificationTimeOrDev) {
  orvex::testing::TempDir temp;
  const fs::path file = temp.path() / "app.js";
  std::ofstream(file) << "x";
  // Turns the file-clock time into system-clock seconds by subtracting the two clocks' current
  // offset; the tolerance of 1 s covers rounding.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
      fs::last_write_time(file).time_since_epoch() -
      (fs::file_time_type::clock::now().time_since_epoch() - std::chrono::system_clock::now().time_since_epoch()));
  EXPECT_NEAR(std::stoll(file_version(file.string())), seconds.count(), 1);
  EXPECT_EQ(file_version("app.js", temp.path()), file_version(file.string()));
  // A missing project folder gives "dev" even though the file exists elsewhere.
  EXPECT_EQ(file_version("app.js", temp.path() / "nowhere"), "dev");
  EXPECT_EQ(file_version("surely-not-here.js"), "dev");

  // The lambda's body is an absolute path, so the working directory does not matter.
  std::ofstream(temp.path() / "v.html") << "{{#file_version}}" << file.string() << "{{/file_version}}";
  EXPECT_EQ(TemplateRenderer(temp.path()).render("v.html", Json::object()), file_version(file.string()));
}

}  // namespace
}  // namespace orvex::http
