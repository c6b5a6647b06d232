/*
 * Tests the registry entry operations on projects made by ModelTest, reading the registry file
 * back after each call. not_found returns true only for a 404 "Project not found" refusal. It
 * returns false when the call returns normally or the refusal differs.
 */
#include "manage/project_entry.h"

#include <gtest/gtest.h>

#include "http/refusal.h"
#include "projects/model_test_context.h"
#include "projects/registry.h"
#include "projects/session_state.h"

namespace orvex::manage {
namespace {

using Json = core::Json;
namespace fs = std::filesystem;

class ProjectEntryTest : public projects::test::ModelTest {
 protected:
  Json registry_file() { return read_json(context.data / "project_registry.json"); }
  static bool not_found(const std::function<void()>& call) {
    try {
      call();
    } catch (const http::Refusal& refusal) {
      return refusal.status() == 404 && std::string(refusal.what()) == "Project not found";
    }
    return false;
  }
};

TEST_F(ProjectEntryTest, SwitchWritesTheWholeLoadedRegistryAndLeavesTheSession) {
  make_project("a");
  make_project("t", {{"is_trashed", true}});
  // The session file names a, so after switching to t it must still name a: switching writes only
  // the registry.
  ASSERT_TRUE(projects::write_micro_dot(context.data_root, Json{{"current_project", "a"}}));
  switch_project(context, "t");
  const Json file = registry_file();
  EXPECT_EQ(file["current_project"], "t");
  EXPECT_TRUE(file["last_switched"].is_string());
  EXPECT_EQ(file["stats"]["trashed"], 1);
  EXPECT_TRUE(file["projects"]["a"].contains("is_ready")) << "computed fields are saved too";
  EXPECT_EQ(projects::read_micro_dot(context.data_root)["current_project"], "a");
  EXPECT_TRUE(not_found([&] { switch_project(context, "ghost"); }));
}

TEST_F(ProjectEntryTest, RemoveDeletesFilesWhateverTheTrashState) {
  make_project("a", {{"is_trashed", true}});
  make_project("b");
  // Making a current first checks that removal clears current_project.
  switch_project(context, "a");
  remove_project(context, "a");
  EXPECT_FALSE(fs::exists(context.data / "a"));
  EXPECT_FALSE(fs::exists(context.data / "a_trip"));
  const Json file = registry_file();
  EXPECT_FALSE(file["projects"].contains("a"));
  EXPECT_TRUE(file["projects"].contains("b"));
  EXPECT_TRUE(file["current_project"].is_null());
  // A second removal is refused because the entry is already gone.
  EXPECT_TRUE(not_found([&] { remove_project(context, "a"); }));
}

TEST_F(ProjectEntryTest, RemoveWithoutTripAndKeepsOtherCurrent) {
  make_project("a");
  make_project("b");
  switch_project(context, "a");  // the first load registers both
  // With b's trip directory already deleted, removal must cope with a missing trip.
  fs::remove_all(context.data / "b_trip");
  remove_project(context, "b");
  EXPECT_FALSE(fs::exists(context.data / "b"));
  EXPECT_EQ(registry_file()["current_project"], "a");
}

TEST_F(ProjectEntryTest, AccessNeedsTheInMemoryRecord) {
  make_project("a");
  // disk_only exists on disk but is never put into context.projects, so access refuses it.
  make_project("disk_only");
  context.projects["a"] = Json{{"dev_project", "a"}, {"project_type", "html"}};
  record_project_access(context, "a");
  EXPECT_TRUE(context.projects["a"]["last_accessed"].is_string());
  EXPECT_EQ(registry_file()["projects"]["a"]["last_accessed"], context.projects["a"]["last_accessed"]);
  EXPECT_TRUE(not_found([&] { record_project_access(context, "disk_only"); }));
}

}  // namespace
}  // namespace orvex::manage
