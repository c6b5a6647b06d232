/*
 * Tests ORVEXValidator against a temporary directory or an InstalledTree fixture, capturing
 * everything it prints into an ostringstream so headings, marks and messages can be compared
 * exactly. Each test builds a validator from a code root, a data root and the stream. It may then
 * narrow paths().program_dirs or the home directory before calling one category or
 * run_all_validations. It checks both the returned ValidationResult or Json report and the printed
 * text. Calls on the same validator add to results(), so a second call is checked at index 1.
 */
#include "health/validator.h"

#include <sstream>

#include <gtest/gtest.h>

#include "core/text.h"
#include "health/health_test_tree.h"

namespace orvex::health {
namespace {

using fixtures::InstalledTree;
using fixtures::write_file;

// Splits captured output on newlines so a test can address each printed line by index; the blank
// line that closes a category block is expected as an empty string.
std::vector<std::string> lines_of(const std::string& text) { return core::split(text, '\n'); }

// One validator is called twice: first with no templates folder, then with an empty one. Both fail
// but with different messages, and the second prints a ✅ "No template files" line while still
// reporting 0 of 1 checks.
TEST(Validator, TemplatesCategoryWithoutFolderOrFiles) {
  orvex::testing::TempDir temp;
  std::ostringstream out;
  ORVEXValidator validator(temp.path() / "code", temp.path() / "data", out);
  ValidationResult missing = validator.validate_templates();
  EXPECT_FALSE(missing.passed);
  EXPECT_EQ(missing.message, "Templates directory missing");
  fs::create_directories(temp.path() / "code" / "templates");
  ValidationResult empty = validator.validate_templates();
  EXPECT_FALSE(empty.passed);
  EXPECT_EQ(empty.message, "0/1 template checks passed");
  EXPECT_EQ(out.str(),
            "4️⃣ Template Validation\n---------------------\n   ❌ Templates directory missing\n\n"
            "4️⃣ Template Validation\n---------------------\n   ✅ No template files to validate\n\n");
  // Each validate call appends one entry to results(), so two calls leave two, the later one named
  // "Templates".
  ASSERT_EQ(validator.results().size(), 2u);
  EXPECT_EQ(validator.results()[1].name, "Templates");
}

TEST(Validator, PrintsChecksWithTheirMarks) {
  InstalledTree tree;
  // Removing index.html makes exactly one of the eight architecture checks fail; the test pins
  // that the category still passes at 7/8.
  fs::remove(tree.code / "templates" / "index.html");
  std::ostringstream out;
  ORVEXValidator validator(tree.code, tree.data_root, out);
  // Restricting program_dirs to the fixture's code directory keeps the checks that use it looking
  // only inside the fixture.
  validator.paths().program_dirs = {tree.code};
  const ValidationResult result = validator.validate_architecture();
  EXPECT_TRUE(result.passed);
  EXPECT_EQ(result.message, "7/8 architecture checks passed");
  const std::vector<std::string> lines = lines_of(out.str());
  ASSERT_GE(lines.size(), 11u);
  EXPECT_EQ(lines[0], "3️⃣ Architecture Validation");
  EXPECT_EQ(lines[1], "-------------------------");
  EXPECT_EQ(lines[2], "   ✅ data directory exists");
  EXPECT_EQ(lines[7], "   ❌ Template index.html missing");
  EXPECT_EQ(lines[10], "");
}

// Even on a slow machine the performance category must print a ✅ CPU-time line and no ❌ anywhere.
TEST(Validator, PerformanceFailuresAreWarnings) {
  InstalledTree tree;
  std::ostringstream out;
  ORVEXValidator validator(tree.code, tree.data_root, out);
  const ValidationResult result = validator.validate_system_performance();
  EXPECT_EQ(result.name, "System Performance");
  EXPECT_NE(out.str().find("   ✅ Total CPU time: "), std::string::npos);
  EXPECT_EQ(out.str().find("❌"), std::string::npos);  // a weak machine is never marked as an error
}

TEST(Validator, FullRunPrintsEveryCategoryAndTheReport) {
  InstalledTree tree;
  std::ostringstream out;
  ORVEXValidator validator(tree.code, tree.data_root, out);
  validator.paths().program_dirs = {tree.code};
  // The home directory inside the temp tree has no SSH directory, which is why the test later
  // expects "SSH directory missing" in the output.
  validator.set_home(tree.temp.path() / "home");
  const Json report = validator.run_all_validations();

  ASSERT_EQ(report["results"].size(), 7u);
  const std::vector<std::string> names = {"System Requirements", "System Performance", "Architecture", "Templates",
                                          "Project Structure", "SSH Configuration", "Node.js Environment"};
  // Counts results whose "passed" is true, then checks passed_checks and an integer-percentage
  // score against it. For example, 5 passes give 5*100/7 = 71.
  int passed = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(report["results"][i]["name"], names[i]);
    EXPECT_TRUE(report["results"][i]["details"].is_null());
    passed += report["results"][i]["passed"].get<bool>() ? 1 : 0;
  }
  EXPECT_EQ(report["results"][2]["message"], "8/8 architecture checks passed");
  EXPECT_EQ(report["results"][3]["message"], "3/3 template checks passed");
  EXPECT_EQ(report["results"][4]["message"], "6/6 structure checks passed");
  EXPECT_EQ(report["passed_checks"], passed);
  EXPECT_EQ(report["total_checks"], 7);
  EXPECT_EQ(report["score"], passed * 100 / 7);

  const std::string text = out.str();
  // rfind with position 0 only matches at the start, so comparing with 0 asserts that the output
  // begins with the banner and the first heading.
  EXPECT_EQ(text.rfind("🔍 ORVEX Pre-Flight Validation\n==============================\n"
                       "Running comprehensive checks before project creation...\n\n1️⃣ System Requirements\n",
                       0),
            0u);
  // Each search starts at the previous heading's position, so the headings must appear in exactly
  // this order, ending with the report heading.
  std::size_t at = 0;
  for (const char* heading : {"\n2️⃣ System Performance\n--------------------\n",
                              "\n3️⃣ Architecture Validation\n", "\n4️⃣ Template Validation\n",
                              "\n5️⃣ Project Structure\n", "\n6️⃣ SSH Configuration\n",
                              "\n7️⃣ Node.js Environment\n", "\n🎯 ORVEX Pre-Flight Report\n=========================\n\n"}) {
    const std::size_t next = text.find(heading, at);
    ASSERT_NE(next, std::string::npos) << heading;
    at = next;
  }
  // The expected summary is built from score_band of the report's score and searched only after
  // the report heading.
  const ScoreBand band = score_band(report["score"]);
  const std::string summary = band.mark + " " + band.band + "! " + band.text + "\n   Score: " +
                              std::to_string(passed) + "/7 checks passed (" + std::to_string(passed * 100 / 7) +
                              "%)\n\n🎨 Your Development Environment Includes:\n";
  EXPECT_NE(text.find(summary, at), std::string::npos) << text.substr(at);
  EXPECT_NE(text.find(summary + "   • 🌐 Boost.Beast web server with a modern browser interface\n"
                                "   • 📁 Project structure with trip deployments\n",
                      at),
            std::string::npos)
      << "the first feature names the engine that serves the pages";
  // The output must never name httplib; the web-server feature line names Boost.Beast instead.
  EXPECT_EQ(text.find("httplib"), std::string::npos);
  EXPECT_TRUE(core::ends_with(text, "   • 🚀 Universal build and deploy system\n\n"));
  EXPECT_NE(text.find("   ❌ SSH directory missing\n"), std::string::npos);
}

}  // namespace
}  // namespace orvex::health
