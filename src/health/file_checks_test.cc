/*
 * Runs the three file checks against a complete installation built by InstalledTree, or against a
 * bare temporary folder, then removes or adds files to see which checks fail. Messages are
 * compared in full and in order, with a + or - mark where a case mixes passes and failures.
 */
#include <gtest/gtest.h>

#include "health/health_test_tree.h"

namespace orvex::health {
namespace {

using fixtures::InstalledTree;
using fixtures::write_file;

// Keeps only the messages of failed checks, in order, so an empty result means every check passed.
std::vector<std::string> failures(const std::vector<Check>& checks) {
  std::vector<std::string> out;
  for (const Check& check : checks) {
    if (!check.passed) out.push_back(check.message);
  }
  return out;
}

TEST(ArchitectureChecks, ACorrectInstallationPassesAllEight) {
  InstalledTree tree;
  const std::vector<Check> checks = architecture_checks(tree.paths());
  // A complete tree gives exactly eight checks, each passing, in the fixed order below.
  ASSERT_EQ(checks.size(), 8u);
  std::vector<std::string> got;
  for (const Check& check : checks) got.push_back(check.message);
  EXPECT_EQ(got, (std::vector<std::string>{"data directory exists", "templates directory exists",
                                           "static directory exists", "orvex exists", "build-and-deploy.js exists",
                                           "Template index.html exists", "Template project_success.html exists",
                                           "Template dashboard.html exists"}));
  EXPECT_TRUE(failures(checks).empty());
}

TEST(ArchitectureChecks, MissingItemsFailByName) {
  InstalledTree tree;
  fs::remove(tree.code / "build-and-deploy.js");
  fs::remove(tree.code / "templates" / "dashboard.html");
  fs::remove_all(tree.data_root / "data");
  // Each removed item fails under its own message while the other five still pass.
  EXPECT_EQ(failures(architecture_checks(tree.paths())),
            (std::vector<std::string>{"data directory missing", "build-and-deploy.js missing",
                                      "Template dashboard.html missing"}));
}

TEST(ArchitectureChecks, TheServerExecutableMayLiveBesideTheRunningProgram) {
  InstalledTree tree;
  fs::remove(tree.code / kMainProgram);
  ValidatorPaths paths = tree.paths();
  // With the program gone from the code root and absent from the other folder searched, the check
  // fails; adding a folder that holds it makes it pass.
  EXPECT_EQ(failures(architecture_checks(paths)), std::vector<std::string>{"orvex missing"});
  const fs::path bin = tree.temp.path() / "bin";
  write_file(bin / kMainProgram);
  paths.program_dirs.push_back(bin);
  EXPECT_TRUE(failures(architecture_checks(paths)).empty());
  fs::remove(bin / kMainProgram);
  fs::create_directories(bin / kMainProgram);  // a folder of that name is not the program
  EXPECT_EQ(failures(architecture_checks(paths)), std::vector<std::string>{"orvex missing"});
}

TEST(TemplateChecks, ReadsEveryHtmlFileDirectlyInTheFolder) {
  orvex::testing::TempDir temp;
  const fs::path dir = temp.path() / "templates";
  // b.html has both braces and a bare script tag; a.html's script tag has an attribute, so it adds
  // no script check; c.html holds an invalid byte at offset 4.
  write_file(dir / "b.html", "<html><script>go()</script>{{x}}</html>");
  write_file(dir / "a.html", "<p>plain</p><script src=x></script>");
  write_file(dir / "c.html", std::string("bad \xff byte"));
  // notes.txt is not HTML and sub/d.html sits one level down, so neither is read; results come in
  // name order.
  write_file(dir / "notes.txt", "{{ignored}}");
  write_file(dir / "sub" / "d.html", "{{nested}}");
  const auto checks = template_checks(dir);
  ASSERT_TRUE(checks.has_value());
  std::vector<std::string> got;
  for (const Check& check : *checks) got.push_back((check.passed ? "+ " : "- ") + check.message);
  EXPECT_EQ(got, (std::vector<std::string>{"+ a.html is static HTML", "+ b.html has valid Mustache template syntax",
                                           "+ b.html has proper script tags",
                                           "- Error reading c.html: invalid UTF-8 at byte 4"}));
}

TEST(TemplateChecks, MissingFolderAndEmptyFolder) {
  orvex::testing::TempDir temp;
  // A missing folder gives no result at all, while a folder with only non-HTML files gives an
  // empty list.
  EXPECT_FALSE(template_checks(temp.path() / "templates").has_value());
  fs::create_directories(temp.path() / "templates");
  write_file(temp.path() / "templates" / "readme.md");
  const auto checks = template_checks(temp.path() / "templates");
  ASSERT_TRUE(checks.has_value());
  EXPECT_TRUE(checks->empty());
}

TEST(StructureChecks, StarterFilesAndProjectCounts) {
  InstalledTree tree;
  for (const char* dir : {"alpha", "alpha_trip", "beta", "beta_trip", "gamma"}) {
    fs::create_directories(tree.data_root / "data" / dir);
  }
  // The registry is a file, not a folder, so it is not counted: three projects (alpha, beta,
  // gamma) and two trip folders.
  write_file(tree.data_root / "data" / "project_registry.json", "{}");
  // Only the removed starter file fails; the other two still pass.
  fs::remove(tree.code / "orvex_react_project_source" / "source" / "vite.config.js");
  const std::vector<Check> checks = structure_checks(tree.paths());
  std::vector<std::string> got;
  for (const Check& check : checks) got.push_back((check.passed ? "+ " : "- ") + check.message);
  EXPECT_EQ(got, (std::vector<std::string>{"+ React project template available", "+ React template has package.json",
                                           "- React template missing vite.config.js",
                                           "+ React template has src/App.jsx", "+ Data directory exists",
                                           "+ 3 projects, 2 trip deployments"}));
}

TEST(StructureChecks, NoStarterAndNoDataFolder) {
  orvex::testing::TempDir temp;
  // With neither folder present, each part gives one failed check and there is no project count.
  const std::vector<Check> checks = structure_checks(validator_paths(temp.path() / "code", temp.path() / "data-root"));
  EXPECT_EQ(failures(checks), (std::vector<std::string>{"React project template missing", "Data directory missing"}));
}

}  // namespace
}  // namespace orvex::health
