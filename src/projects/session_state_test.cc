/*
 * Exercises the session state and the trash marks against a temporary data root supplied by
 * test::ModelTest's context. SessionStateTest wraps read_micro_dot in stdout capture so the
 * printed error line can be checked, and it lists the .micro-dot.damaged-* copies left beside the
 * file. Parameterized cases cover each text form a state file can take, and the fixed tests trace
 * writes: recent-list order, trash entries, the current project, blotter trash marks and the rule
 * project_is_trashed applies to a record.
 */
#include "projects/session_state.h"

#include <gtest/gtest.h>

#include "projects/model_test_context.h"
#include "projects/trash_marks.h"

namespace orvex::projects {
namespace {

class SessionStateTest : public test::ModelTest {
 protected:
  fs::path file() const { return context.data_root / ".micro-dot"; }
  Json read() {
    ::testing::internal::CaptureStdout();
    Json state = read_micro_dot(context.data_root);
    output = ::testing::internal::GetCapturedStdout();
    return state;
  }
  std::vector<fs::path> damaged_copies() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(context.data_root)) {
      // rfind from position 0 can only match at the start, so this is a prefix test for the
      // damaged-copy names.
      if (entry.path().filename().string().rfind(".micro-dot.damaged-", 0) == 0) found.push_back(entry.path());
    }
    return found;
  }
  std::string output;
};

struct FormCase {
  const char* name;
  const char* text;  // nullptr: no file
  // Only these fields are written over default_session_state before comparing.
  Json expected;     // fields that differ from the defaults
  bool damaged;
};

class SessionFormTest : public SessionStateTest, public ::testing::WithParamInterface<FormCase> {};

TEST_P(SessionFormTest, ReadsEveryForm) {
  if (GetParam().text) write_file(file(), GetParam().text);
  Json expected = default_session_state();
  for (const auto& [key, value] : GetParam().expected.items()) expected[key] = value;
  const Json state = read();
  // Field order is checked on its own below; here only the content counts.
  EXPECT_EQ(nlohmann::json::parse(state.dump()), nlohmann::json::parse(expected.dump())) << state.dump();
  // Comparing find with zero requires the error line to open the output, not just appear somewhere
  // in it.
  EXPECT_EQ(output.find(" Error reading .micro-dot: ") == 0, GetParam().damaged) << output;
}

// The partial case shows a nested user_preferences replacing the default object wholesale and an
// unknown key x surviving; malformed JSON and a lone 0xFF byte are the two damaged forms.
INSTANTIATE_TEST_SUITE_P(
    Forms, SessionFormTest,
    ::testing::Values(
        FormCase{"missing", nullptr, Json::object(), false}, FormCase{"empty", " \n", Json::object(), false},
        FormCase{"plain", "my-site\n", {{"current_project", "my-site"}, {"recent_projects", {"my-site"}}}, false},
        FormCase{"partial", R"({"current_project": "a", "user_preferences": {"auto_preview": false}, "x": 1})",
                 {{"current_project", "a"}, {"user_preferences", {{"auto_preview", false}}}, {"x", 1}}, false},
        FormCase{"malformed", "{\"current_project\": ", Json::object(), true},
        FormCase{"not_utf8", "{\"current_project\": \"\xff\"}", Json::object(), true}),
    [](const auto& info) { return info.param.name; });

TEST_F(SessionStateTest, PartialFileKeepsItsOrderAndGetsMissingFieldsAtTheEnd) {
  write_file(file(), R"({"tester_mode": true, "recent_projects": ["a"]})");
  // The file's two keys stay in front, and the missing defaults follow in default order, skipping
  // recent_projects, which the file already has.
  EXPECT_EQ(keys_of(read()), (std::vector<std::string>{"tester_mode", "recent_projects", "current_project",
                                                       "trashed_projects", "user_preferences", "project_favorites",
                                                       "last_cleanup", "orvex_version"}));
}

// The plain-text form parses without an error, so it is rewritten as JSON with no damaged copy;
// its project stays current and drops to second in the recent list.
TEST_F(SessionStateTest, PlainTextFileTurnsIntoJsonOnTheNextWrite) {
  write_file(file(), "my-site\n");
  EXPECT_TRUE(add_to_recent_projects(context.data_root, "other"));
  const Json state = read_json(file());
  EXPECT_EQ(state["current_project"], "my-site");
  EXPECT_EQ(state["recent_projects"], (Json{"other", "my-site"}));
  EXPECT_TRUE(damaged_copies().empty());
}

// The unterminated JSON counts as damaged, so the write first copies it verbatim beside the file
// and prints where; the new state starts from the defaults, leaving only a in the recent list.
TEST_F(SessionStateTest, DamagedFileIsKeptBesideItselfBeforeItIsReplaced) {
  const std::string damaged = "{\"trashed_projects\": [{\"dev_project\": \"precious\"}";
  write_file(file(), damaged);
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(add_to_recent_projects(context.data_root, "a"));
  const std::string out = ::testing::internal::GetCapturedStdout();
  const auto copies = damaged_copies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(*core::read_text_file(copies[0]), damaged);
  EXPECT_NE(out.find(" Kept unreadable .micro-dot as " + copies[0].string() + "\n"), std::string::npos) << out;
  EXPECT_EQ(read_json(file())["recent_projects"], Json{"a"});

  // A second damage in the same second gets a name of its own.
  write_file(file(), "{again");
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(write_micro_dot(context.data_root, default_session_state()));
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(damaged_copies().size(), 2u);
}

// With a folder at the file's path, is_regular_file is false, so nothing is kept aside, and the
// JSON write then fails into the catch.
TEST_F(SessionStateTest, FailedWriteIsReportedAsFalse) {
  fs::create_directories(file());  // a folder where the file should be
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(write_micro_dot(context.data_root, default_session_state()));
  EXPECT_NE(::testing::internal::GetCapturedStdout().find(" Error writing .micro-dot: "), std::string::npos);
}

TEST_F(SessionStateTest, RecentListIsNewestFirstWithoutDuplicatesAndAtMostTen) {
  // Eleven adds overflow the limit of ten and drop p1, the oldest.
  for (int i = 1; i <= 11; ++i) add_to_recent_projects(context.data_root, "p" + std::to_string(i));
  Json recent = read_json(file())["recent_projects"];
  EXPECT_EQ(recent, (Json{"p11", "p10", "p9", "p8", "p7", "p6", "p5", "p4", "p3", "p2"}));
  // Re-adding an entry moves it to the front without growing the list.
  add_to_recent_projects(context.data_root, "p5");
  recent = read_json(file())["recent_projects"];
  EXPECT_EQ(recent, (Json{"p5", "p11", "p10", "p9", "p8", "p7", "p6", "p4", "p3", "p2"}));
}

TEST_F(SessionStateTest, TrashEntriesAreOnePerProject) {
  add_trashed_project(context.data_root, "a", "Site A", context.data / "a");
  add_trashed_project(context.data_root, "b", "Site B", context.data / "b");
  const std::string first_time = read_json(file())["trashed_projects"][0]["trashed_at"];
  add_trashed_project(context.data_root, "a", "Site A again", context.data / "a");
  Json entries = read_json(file())["trashed_projects"];
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]["dev_project"], "b");
  EXPECT_EQ(keys_of(entries[1]), (std::vector<std::string>{"dev_project", "name", "trashed_at", "trash_path"}));
  EXPECT_EQ(entries[1]["name"], "Site A again");
  EXPECT_EQ(entries[1]["trash_path"], (context.data / "a").string());
  // The stamps are compared as strings, which follows time order as long as both use the same
  // fixed ISO layout.
  EXPECT_GE(entries[1]["trashed_at"].get<std::string>(), first_time);
  remove_trashed_project(context.data_root, "a");
  entries = read_json(file())["trashed_projects"];
  EXPECT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["dev_project"], "b");
}

// NEW becomes current but stays out of the recent list, NONE stores null, and an empty text is
// stored as "" yet still reads as NONE.
TEST_F(SessionStateTest, CurrentProjectTextAndSetting) {
  EXPECT_EQ(current_project_text(read()), "NONE");
  ASSERT_TRUE(set_current_project(context.data_root, "NEW"));
  EXPECT_EQ(current_project_text(read()), "NEW");
  EXPECT_EQ(read()["recent_projects"], Json::array());
  ASSERT_TRUE(set_current_project(context.data_root, "blog"));
  EXPECT_EQ(read()["recent_projects"], Json{"blog"});
  ASSERT_TRUE(set_current_project(context.data_root, "NONE"));
  EXPECT_EQ(read()["current_project"], nullptr);
  EXPECT_EQ(current_project_text(read()), "NONE");
  ASSERT_TRUE(set_current_project(context.data_root, ""));
  EXPECT_EQ(read()["current_project"], "");
  EXPECT_EQ(current_project_text(read()), "NONE");
}

class TrashMarksTest : public test::ModelTest {};

TEST_F(TrashMarksTest, TrashThenRestoreKeepsTheHistory) {
  const fs::path dir = make_project("a", {{"last_modified", "L"}});
  ASSERT_TRUE(update_blotter_trash_status(dir, "trashed", {{"is_trashed", true}, {"trashed_at", "X"}}));
  Json blotter = read_json(dir / "orvex_blotter.json");
  // The blotter's own keys come first, then trash-status and trashed-at, then the extra fields in
  // their order, then trash-history, matching the order of assignments in
  // update_blotter_trash_status.
  EXPECT_EQ(keys_of(blotter), (std::vector<std::string>{"last_modified", "dev_project", "project_type",
                                                        "trash-status", "trashed-at", "is_trashed", "trashed_at",
                                                        "trash-history"}));
  EXPECT_EQ(blotter["trash-status"], "trashed");
  // Restoring erases trashed-at, adds restored-at, lets the extra field overwrite is_trashed,
  // keeps unrelated fields and appends a second history entry.
  ASSERT_TRUE(update_blotter_trash_status(dir, "active", {{"is_trashed", false}}));
  blotter = read_json(dir / "orvex_blotter.json");
  EXPECT_FALSE(blotter.contains("trashed-at"));
  EXPECT_TRUE(blotter.contains("restored-at"));
  EXPECT_EQ(blotter["is_trashed"], false);
  EXPECT_EQ(blotter["last_modified"], "L");
  ASSERT_EQ(blotter["trash-history"].size(), 2u);
  EXPECT_EQ(blotter["trash-history"][0]["action"], "trashed");
  EXPECT_EQ(blotter["trash-history"][1]["action"], "active");
}

// A missing blotter fails without a message; an unparsable one fails with the printed message.
TEST_F(TrashMarksTest, NoBlotterOrABadOneGivesFalse) {
  fs::create_directories(context.data / "bare");
  EXPECT_FALSE(update_blotter_trash_status(context.data / "bare", "trashed"));
  write_file(context.data / "bad" / "orvex_blotter.json", "{");
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(update_blotter_trash_status(context.data / "bad", "trashed"));
  EXPECT_NE(::testing::internal::GetCapturedStdout().find(" Error updating blotter trash status: "),
            std::string::npos);
}

struct TrashedCase {
  Json record;
  bool trashed;
};

class ProjectIsTrashedTest : public ::testing::TestWithParam<TrashedCase> {};

TEST_P(ProjectIsTrashedTest, FollowsTheRule) {
  EXPECT_EQ(project_is_trashed(GetParam().record), GetParam().trashed) << GetParam().record.dump();
}

// Only a boolean true is_trashed counts; trash_status wins over trash-status unless it is empty;
// the status is trimmed and lowercased; and is_trashed false does not cancel a trashed status.
INSTANTIATE_TEST_SUITE_P(
    Rule, ProjectIsTrashedTest,
    ::testing::Values(TrashedCase{{{"is_trashed", true}}, true}, TrashedCase{{{"is_trashed", 1}}, false},
                      TrashedCase{{{"is_trashed", "true"}}, false},
                      TrashedCase{{{"trash_status", " Trashed "}}, true},
                      TrashedCase{{{"trash-status", "TRASHED"}}, true},
                      TrashedCase{{{"trash_status", "active"}, {"trash-status", "trashed"}}, false},
                      TrashedCase{{{"trash_status", ""}, {"trash-status", "trashed"}}, true},
                      TrashedCase{{{"is_trashed", false}, {"trash_status", "trashed"}}, true},
                      TrashedCase{Json::object(), false}));

}  // namespace
}  // namespace orvex::projects
