/*
 * Tests the tester hooks against real temporary folders and fake snapshot operations. The tests
 * cover how the flag is read from each shape of .micro-dot, which files go into the created
 * snapshot and what their entries hold, and that the hooks write nothing when off and only print
 * when an operation throws.
 */
#include "tester/beta_tester_hooks.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/crypto.h"
#include "core/json_io.h"
#include "support/server_fixture.h"

namespace orvex::tester {
namespace {

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  // The file is opened in binary mode so that the bytes written, including UTF-8 and newlines, are
  // exactly the ones the snapshot later counts.
  std::ofstream(path, std::ios::binary) << text;
}

// Operations over one project folder; files named "secret*" play the secret rules.
SnapshotOperations fake_operations(const fs::path& project_dir) {
  SnapshotOperations ops;
  // The project name is ignored: every call gets the same folder, with source/ and
  // change_tracking/ inside it.
  ops.tm_paths = [project_dir](const std::string&) {
    return ProjectTmPaths{project_dir, project_dir / "source", project_dir / "change_tracking"};
  };
  ops.load_snapshot_ignore_patterns = [] { return std::vector<std::string>{}; };
  ops.should_ignore_path = [](const fs::path& file, const fs::path&, const std::vector<std::string>&) {
    // rfind with position 0 is a prefix test, so "secret.json" is ignored but "my_secret.json" is
    // not.
    return file.filename().string().rfind("secret", 0) == 0;
  };
  ops.tm_snapshot_file = [](const fs::path& folder, const std::string& id) { return folder / (id + ".json"); };
  ops.md5_hex = core::md5_hex;
  return ops;
}

std::vector<fs::path> files_in(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code error;
  // A missing folder sets the error and yields no entries, so the result is empty rather than an
  // exception.
  for (const auto& entry : fs::directory_iterator(folder, error)) found.push_back(entry.path());
  return found;
}

TEST(BetaTesterHooksTest, FlagIsOnOnlyForATrueTesterMode) {
  // The cases cover a missing file, text that is not JSON, an array, the string "true", false, and
  // true beside other keys. Only the last one turns the flag on.
  const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
      {std::nullopt, false},
      {"not json", false},
      {R"(["tester_mode"])", false},
      {R"({"tester_mode": "true"})", false},
      {R"({"tester_mode": false})", false},
      {R"({"current_project": "x", "tester_mode": true})", true}};
  for (const auto& [content, expected] : cases) {
    testing::TempDir root;
    if (content) write_file(root.path() / ".micro-dot", *content);
    EXPECT_EQ(BetaTesterHooks(root.path()).tester_mode(), expected) << content.value_or("(no file)");
  }
}

TEST(BetaTesterHooksTest, TakesTheCreatedSnapshotWithEscapedTextAndNoIgnoredFile) {
  testing::TempDir root;
  write_file(root.path() / ".micro-dot", R"({"tester_mode": true})");
  const fs::path project = root.path() / "data" / "site";
  write_file(project / "source" / "index.html", "<p>café</p>\n");
  write_file(project / "source" / "css" / "app.CSS", "body{}");
  write_file(project / "source" / "secret.json", "{\"token\": \"t\"}");
  write_file(project / "source" / "photo.png", "PNG");
  // One byte over the size limit, so this file is left out.
  write_file(project / "source" / "big.txt", std::string(1048577, 'x'));
  // This file lies in the project folder but not below source/, so the walk never sees it.
  write_file(project / "outside.html", "not below source");

  BetaTesterHooks(root.path()).on_project_created("site", fake_operations(project));

  const std::vector<fs::path> written = files_in(project / "change_tracking");
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].filename().string().rfind("created_", 0), 0u);
  const std::string text = *core::read_text_file(written[0]);
  EXPECT_NE(text.find("caf\\u00e9"), std::string::npos) << "non-ASCII is written as escapes";
  const core::Json snapshot = core::Json::parse(text);
  EXPECT_EQ(snapshot["id"].get<std::string>() + ".json", written[0].filename().string());
  EXPECT_EQ(snapshot["session"], "created");
  std::vector<std::string> keys;
  for (const auto& [key, entry] : snapshot["files"].items()) keys.push_back(key);
  // Only these two remain: secret.json is ignored by the fake rule, photo.png has an untracked
  // extension and big.txt is too large. The upper-case CSS extension is still kept.
  EXPECT_EQ(keys, (std::vector<std::string>{"source/css/app.CSS", "source/index.html"}));
  const core::Json& page = snapshot["files"]["source/index.html"];
  EXPECT_EQ(page["hash"], core::md5_hex("<p>café</p>\n"));
  EXPECT_EQ(page["size"], 12) << "characters, not bytes";
  // The text ends in a newline, so it counts as two lines.
  EXPECT_EQ(page["lines"], 2);
}

TEST(BetaTesterHooksTest, StaysQuietWhenOffAndNeverThrows) {
  testing::TempDir root;
  const fs::path project = root.path() / "data" / "site";
  write_file(project / "source" / "index.html", "<p>x</p>");
  BetaTesterHooks(root.path()).on_project_created("site", fake_operations(project));
  // With no .micro-dot, the flag is off and the change-tracking folder is never created.
  EXPECT_TRUE(files_in(project / "change_tracking").empty());

  write_file(root.path() / ".micro-dot", R"({"tester_mode": true})");
  SnapshotOperations failing = fake_operations(project);
  // The failing operation is the first one on_project_created calls, so its message must reach the
  // printed warning.
  failing.tm_paths = [](const std::string&) -> ProjectTmPaths { throw std::runtime_error("disk gone"); };
  ::testing::internal::CaptureStdout();
  EXPECT_NO_THROW(BetaTesterHooks(root.path()).on_project_created("site", failing));
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("   ⚠️  Could not create project snapshot: disk gone"),
            std::string::npos);
}

}  // namespace
}  // namespace orvex::tester
