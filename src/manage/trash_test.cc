/*
 * Tests trash, restore, permanent deletion, listing, emptying and counting against the directory
 * tree that ModelTest sets up. The TrashTest helpers read a project's blotter and the session
 * state, merge fields into the session, fetch the latest log line for a name, and turn a Refusal
 * into its status and text. Most tests check the blotter fields, session entries, log lines and
 * directories together after each action. The last test checks trash_label and truthy_value
 * without the fixture.
 */
#include "manage/trash.h"

#include <gtest/gtest.h>

#include "http/refusal.h"
#include "projects/model_test_context.h"
#include "projects/session_state.h"

namespace orvex::manage {
namespace {

class TrashTest : public projects::test::ModelTest {
 protected:
  Json blotter(const std::string& name) { return read_json(context.data / name / "orvex_blotter.json"); }
  Json session() { return projects::read_micro_dot(context.data_root); }
  // Merges only the given keys into the existing session state, so other fields are kept; the
  // write must succeed or the test stops.
  void set_session(const Json& fields) {
    Json state = session();
    for (const auto& [key, value] : fields.items()) state[key] = value;
    ASSERT_TRUE(projects::write_micro_dot(context.data_root, state));
  }
  std::string last_log(const std::string& name) {
    // Returns "" when the name has no log or an empty one, so a missing log fails the comparison
    // instead of throwing.
    if (!context.logs.contains(name) || context.logs[name].empty()) return "";
    return context.logs[name].back()["message"];
  }
  // Returns 0 and records a failure when the call returns normally. Any exception other than
  // Refusal escapes and fails the test. text is written only when a refusal is caught.
  static int refusal_of(const std::function<void()>& call, std::string* text) {
    try {
      call();
    } catch (const http::Refusal& refusal) {
      *text = refusal.what();
      return refusal.status();
    }
    ADD_FAILURE() << "no refusal";
    return 0;
  }
};

TEST_F(TrashTest, TrashMarksBlotterSessionAndLog) {
  make_project("a");
  // The session's current project is set to the label, so was_current must come back true and the
  // entry must become null.
  set_session({{"current_project", "a"}});
  const TrashOutcome outcome = trash_project(context, "a");
  EXPECT_EQ(outcome.label, "a");
  EXPECT_TRUE(outcome.was_current);

  const Json marked = blotter("a");
  EXPECT_EQ(marked["trash-status"], "trashed");
  EXPECT_EQ(marked["is_trashed"], true);
  // Both spellings of the trash time are expected, trashed-at and trashed_at.
  EXPECT_TRUE(marked["trashed-at"].is_string());
  EXPECT_TRUE(marked["trashed_at"].is_string());
  ASSERT_EQ(marked["trash-history"].size(), 1u);
  EXPECT_EQ(marked["trash-history"][0]["action"], "trashed");

  const Json state = session();
  EXPECT_TRUE(state["current_project"].is_null());
  ASSERT_EQ(state["trashed_projects"].size(), 1u);
  EXPECT_EQ(state["trashed_projects"][0]["dev_project"], "a");
  EXPECT_EQ(state["trashed_projects"][0]["name"], "a");
  EXPECT_EQ(state["trashed_projects"][0]["trash_path"], (context.data / "a").string());
  EXPECT_TRUE(fs::exists(context.data / "project_registry.json"));
  EXPECT_EQ(last_log("system"), " Project a marked as trashed");
  // The test expects a_trip to exist after make_project, and trashing must leave it in place.
  EXPECT_TRUE(fs::exists(context.data / "a_trip")) << "trashing moves nothing";
}

TEST_F(TrashTest, TrashingTwiceKeepsOneSessionEntryAndTwoHistoryEntries) {
  make_project("a");
  set_session({{"current_project", "other"}});
  // The current project "other" does not match the label, so neither call clears it.
  EXPECT_FALSE(trash_project(context, "a").was_current);
  EXPECT_FALSE(trash_project(context, "a").was_current);
  // Each trashing appends a history entry, while the session keeps a single record for the
  // project.
  EXPECT_EQ(blotter("a")["trash-history"].size(), 2u);
  EXPECT_EQ(session()["trashed_projects"].size(), 1u);
  EXPECT_EQ(session()["current_project"], "other");
}

TEST_F(TrashTest, TrashWithoutBlotterStillRecordsTheSessionEntry) {
  fs::create_directories(context.data / "bare");
  // A bare directory is still trashed and labelled by its name, and no blotter file is created for
  // it.
  EXPECT_EQ(trash_project(context, "bare").label, "bare");
  EXPECT_FALSE(fs::exists(context.data / "bare" / "orvex_blotter.json"));
  EXPECT_EQ(session()["trashed_projects"][0]["dev_project"], "bare");
  std::string text;
  EXPECT_EQ(refusal_of([&] { trash_project(context, "missing"); }, &text), 404);
  EXPECT_EQ(text, "Project not found");
}

TEST_F(TrashTest, RestoreUndoesTheMarkAndPutsTheProjectFirst) {
  make_project("a");
  // Recent projects x and y are preset so that the restored project's place at the head can be
  // checked.
  set_session({{"recent_projects", Json{"x", "y"}}});
  trash_project(context, "a");
  EXPECT_EQ(restore_project(context, "a"), "a");

  const Json restored = blotter("a");
  EXPECT_EQ(restored["trash-status"], "active");
  EXPECT_EQ(restored["is_trashed"], false);
  // Restoring drops trashed-at but keeps trashed_at, and adds both restored-at and restored_at.
  EXPECT_FALSE(restored.contains("trashed-at"));
  EXPECT_TRUE(restored.contains("trashed_at")) << "the underscore time stays";
  EXPECT_TRUE(restored["restored-at"].is_string());
  EXPECT_TRUE(restored["restored_at"].is_string());
  ASSERT_EQ(restored["trash-history"].size(), 2u);
  EXPECT_EQ(restored["trash-history"][1]["action"], "active");
  EXPECT_EQ(session()["trashed_projects"], Json::array());
  EXPECT_EQ(session()["recent_projects"], (Json{"a", "x", "y"}));
  // The restore log line is filed under the label, not under "system".
  EXPECT_EQ(last_log("a"), " Project restored from trash");
}

TEST_F(TrashTest, RestoreAndDeleteRefuseBeforeChangingAnything) {
  make_project("plain");
  // status_only has trash-status "trashed" but no is_trashed, so it must be refused just like an
  // active project.
  make_project("status_only", {{"trash-status", "trashed"}});
  fs::create_directories(context.data / "bare");
  struct Case {
    std::string project;
    int status;
    std::string text;
  };
  const std::vector<Case> cases = {{"missing", 404, "Project not found"},
                                   {"bare", 404, "Project blotter not found"},
                                   {"plain", 400, "Project is not trashed"},
                                   {"status_only", 400, "Project is not trashed"}};
  for (const Case& c : cases) {
    // The blotter is captured before the calls when it exists, so any write by a refused call
    // shows up as a difference.
    const Json before = fs::exists(context.data / c.project / "orvex_blotter.json") ? blotter(c.project) : Json();
    std::string text;
    EXPECT_EQ(refusal_of([&] { restore_project(context, c.project); }, &text), c.status) << c.project;
    EXPECT_EQ(text, c.text) << c.project;
    EXPECT_EQ(refusal_of([&] { permanently_delete_project(context, c.project); }, &text), c.status) << c.project;
    EXPECT_EQ(text, c.text) << c.project;
    if (!before.is_null()) {
      EXPECT_EQ(blotter(c.project), before) << c.project;
    }
  }
  // plain_trip still existing shows that the refused delete removed nothing.
  EXPECT_TRUE(fs::exists(context.data / "plain_trip"));
}

TEST_F(TrashTest, PermanentDeleteRemovesProjectTripAndSessionEntry) {
  make_project("a");
  make_project("keep");
  trash_project(context, "a");
  EXPECT_EQ(permanently_delete_project(context, "a"), "a");
  EXPECT_FALSE(fs::exists(context.data / "a"));
  EXPECT_FALSE(fs::exists(context.data / "a_trip"));
  EXPECT_TRUE(fs::exists(context.data / "keep_trip"));
  EXPECT_EQ(session()["trashed_projects"], Json::array());
  EXPECT_EQ(last_log("system"), " Project a permanently deleted");
}

// project-name is free text from the blotter: only a plain name may pick the trip
// directory, anything else falls back to the project's own.
TEST_F(TrashTest, LabelThatIsNotAPlainNameNeverNamesADirectory) {
  // None of these labels is a plain name. Deletion must fall back to a's own trip directory and
  // leave victim_trip, x/y_trip and DATA in place.
  for (const std::string label : {"../victim", "x/y", ".."}) {
    SCOPED_TRACE(label);
    // The project is made anew on each pass because the previous pass deleted it.
    make_project("a", {{"project-name", label}});
    fs::create_directories(context.data_root / "victim_trip");
    fs::create_directories(context.data / "x" / "y_trip");
    EXPECT_EQ(trash_project(context, "a").label, label);
    // The session record keeps the raw label even though the label never names a directory.
    EXPECT_EQ(session()["trashed_projects"].back()["dev_project"], label);
    EXPECT_EQ(permanently_delete_project(context, "a"), label);
    EXPECT_FALSE(fs::exists(context.data / "a"));
    EXPECT_FALSE(fs::exists(context.data / "a_trip"));
    EXPECT_TRUE(fs::exists(context.data_root / "victim_trip"));
    EXPECT_TRUE(fs::exists(context.data / "x" / "y_trip"));
    EXPECT_TRUE(fs::exists(context.data));
  }
}

TEST_F(TrashTest, PlainLabelNamesTheTripDirectory) {
  make_project("a", {{"project-name", "shown"}});
  fs::create_directories(context.data / "shown_trip");
  set_session({{"current_project", "shown"}});
  const TrashOutcome outcome = trash_project(context, "a");
  EXPECT_EQ(outcome.label, "shown");
  EXPECT_TRUE(outcome.was_current) << "the session is compared with the label";
  permanently_delete_project(context, "a");
  // shown_trip is removed because "shown" is a plain name, and a_trip stays.
  EXPECT_FALSE(fs::exists(context.data / "shown_trip"));
  EXPECT_TRUE(fs::exists(context.data / "a_trip"));
  EXPECT_EQ(label_dir_name("shown", "a"), "shown");
  // An empty label is not a plain name, so the directory name is used.
  EXPECT_EQ(label_dir_name("", "a"), "a");
}

TEST_F(TrashTest, TrashListSortsUnknownFirstThenNewest) {
  // Besides the projects, there are broken JSON, a hidden directory and a trip directory. Only
  // old, new and notime carry a true is_trashed in a directory the listing reads.
  make_project("old", {{"is_trashed", true}, {"trashed_at", "2024-01-01T00:00:00.000001"}, {"project-type", "react"}});
  make_project("new", {{"is_trashed", true}, {"trashed_at", "2024-06-01T00:00:00.000001"}});
  make_project("notime", {{"is_trashed", true}, {"project-name", "Shown Name"}});
  make_project("active", {{"is_trashed", false}});
  make_project("status_only", {{"trash-status", "trashed"}});
  write_file(context.data / "broken" / "orvex_blotter.json", "{not json");
  fs::create_directories(context.data / ".hidden");
  core::write_json_file(context.data / ".hidden" / "orvex_blotter.json", Json{{"is_trashed", true}});
  core::write_json_file(context.data / "x_trip" / "orvex_blotter.json", Json{{"is_trashed", true}});

  const Json items = list_trash(context);
  ASSERT_EQ(items.size(), 3u) << items.dump();
  // notime has no trashed_at, so it sorts first. Its label is its project-name, and both of its
  // other fields are "unknown".
  EXPECT_EQ(items[0], (Json{{"dev_project", "Shown Name"}, {"project_type", "unknown"}, {"trashed_at", "unknown"}}));
  EXPECT_EQ(items[1]["dev_project"], "new");
  EXPECT_EQ(items[2], (Json{{"dev_project", "old"}, {"project_type", "react"},
                            {"trashed_at", "2024-01-01T00:00:00.000001"}}));
}

TEST_F(TrashTest, EmptyTrashCountsSubdirectoriesAndClearsSessionEntries) {
  // Before any trash directory exists the result is nullopt, not 0.
  EXPECT_EQ(empty_trash(context), std::nullopt);
  make_project("a");
  trash_project(context, "a");
  fs::create_directories(context.data / ".orvex_trash" / "one" / "deep");
  fs::create_directories(context.data / ".orvex_trash" / "two");
  write_file(context.data / ".orvex_trash" / "loose.txt", "x");
  // one and two count. one/deep is nested and loose.txt is a file, so neither adds to the count.
  EXPECT_EQ(empty_trash(context), 2);
  EXPECT_FALSE(fs::exists(context.data / ".orvex_trash"));
  EXPECT_EQ(session()["trashed_projects"], Json::array());
  EXPECT_EQ(last_log("system"), " Emptied trash - 2 projects permanently deleted");
  // The trashed project a is still listed, because emptying clears the session entries and the
  // store but not blotter marks.
  EXPECT_EQ(list_trash(context).size(), 1u) << "marked projects are not touched";
}

TEST_F(TrashTest, TrashCountReadsTheRegistry) {
  make_project("a", {{"is_trashed", true}});
  // b has only trash-status, yet the registry count is expected to include it. list_trash and
  // restore, by contrast, need is_trashed.
  make_project("b", {{"trash-status", "trashed"}});
  make_project("c");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(get_actual_trash_count(context), 2);
  EXPECT_NE(::testing::internal::GetCapturedStdout().find(" DEBUG: Found 2 trashed projects in registry\n"),
            std::string::npos);
  // A registry file cut short makes loading fail, and the count falls back to 0.
  write_file(context.data / "project_registry.json", "[1, 2");
  EXPECT_EQ(get_actual_trash_count(context), 0);
}

TEST(TrashLabelTest, LabelAndTruthiness) {
  EXPECT_EQ(trash_label(Json{{"project-name", "Nice"}}, "a"), "Nice");
  // Only the hyphenated key project-name is read.
  EXPECT_EQ(trash_label(Json{{"project_name", "Not this one"}}, "a"), "a");
  EXPECT_EQ(trash_label(Json::object(), "a"), "a");
  EXPECT_EQ(trash_label(Json{{"project-name", ""}}, "a"), "a");
  // Truthiness follows the JSON kind: non-empty text, non-zero numbers and non-empty arrays are
  // true, while false, 0, "", null and {} are not.
  for (const Json& yes : {Json(true), Json(1), Json("yes"), Json::array({1})}) EXPECT_TRUE(truthy_value(yes)) << yes;
  for (const Json& no : {Json(false), Json(0), Json(""), Json(nullptr), Json::object()}) {
    EXPECT_FALSE(truthy_value(no)) << no;
  }
}

}  // namespace
}  // namespace orvex::manage
