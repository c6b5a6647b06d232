/*
 * Tests the record selectors and answers on a fixed four-record map, with no disk access. names
 * reduces a result list to its dev_project values in order, so each expectation checks both
 * membership and registry order.
 */
#include "manage/project_lists.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvex::manage {
namespace {

// a: active, exportable, deployable; b: active, exportable only; c: trashed; d: no flags at all.
Json sample_records() {
  // d has no flags, so it counts as active (not trashed) but neither exportable nor deployable.
  return Json::parse(R"({
    "a": {"dev_project": "a", "is_trashed": false, "is_exportable": true, "is_deployable": true},
    "b": {"dev_project": "b", "is_trashed": false, "is_exportable": true, "is_deployable": false},
    "c": {"dev_project": "c", "is_trashed": true, "is_exportable": false, "is_deployable": false},
    "d": {"dev_project": "d"}
  })");
}

std::vector<std::string> names(const Json& list) {
  std::vector<std::string> out;
  for (const Json& record : list) out.push_back(record["dev_project"]);
  return out;
}

struct FilterCase {
  const char* label;
  ProjectFilter filter;
  std::vector<std::string> expected;
};

TEST(ProjectListsTest, FilterPrecedenceAndNarrowing) {
  // Filter fields are given in declaration order: active_only, exportable_only, deployable_only,
  // trashed_only.
  const std::vector<FilterCase> cases = {
      {"defaults keep the active ones", {}, {"a", "b", "d"}},
      {"active_only off keeps all", {false, false, false, false}, {"a", "b", "c", "d"}},
      {"trashed_only wins over active_only", {true, false, false, true}, {"c"}},
      {"trashed_only without active_only", {false, false, false, true}, {"c"}},
      {"exportable narrows the active ones", {true, true, false, false}, {"a", "b"}},
      {"deployable narrows further", {true, true, true, false}, {"a"}},
      {"deployable alone over all", {false, false, true, false}, {"a"}},
      {"exportable and trashed never meet", {true, true, false, true}, {}},
  };
  // In the last case trashed_only keeps only c, and exportable_only then drops it because c is not
  // exportable, giving an empty list.
  for (const FilterCase& c : cases) {
    EXPECT_EQ(names(filter_projects(sample_records(), c.filter)), c.expected) << c.label;
  }
}

TEST(ProjectListsTest, RecordListsKeepRegistryOrder) {
  const Json records = sample_records();
  EXPECT_EQ(names(records_where(records, is_active_record)), (std::vector<std::string>{"a", "b", "d"}));
  EXPECT_EQ(names(records_where(records, is_trashed_record)), (std::vector<std::string>{"c"}));
  EXPECT_EQ(names(records_where(records, is_exportable_record)), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(names(records_where(records, is_deployable_record)), (std::vector<std::string>{"a"}));
  // Only the boolean true counts: a 1 is not a mark.
  EXPECT_TRUE(is_active_record(Json{{"is_trashed", 1}}));
  EXPECT_EQ(list_answer(Json::array({1, 2, 3}))["count"], 3);
}

TEST(ProjectListsTest, ActiveAnswerCountsActiveButKeepsAllStats) {
  Json registry = {{"projects", sample_records()}, {"stats", {{"total", 4}, {"trashed", 1}}}};
  // With checked_at left at its empty default, no last_checked is added.
  const Json plain = active_projects_answer(registry);
  EXPECT_EQ(plain["total_projects"], 3);
  EXPECT_EQ(plain["stats"]["total"], 4);
  ASSERT_EQ(plain["projects"].size(), 3u);
  EXPECT_FALSE(plain["projects"].contains("c"));
  EXPECT_FALSE(plain["projects"]["a"].contains("last_checked"));

  const Json checked = active_projects_answer(registry, "2024-05-01T14:03:22.123456");
  EXPECT_EQ(checked["projects"]["d"]["last_checked"], "2024-05-01T14:03:22.123456");
  // The answer holds copies, so the registry's own d record gains no last_checked.
  EXPECT_FALSE(registry["projects"]["d"].contains("last_checked"));

  // This registry has no stats key, so the answer's stats falls back to an empty object. The
  // input's total_projects is ignored, because the count comes from the records.
  const Json empty = active_projects_answer(Json{{"projects", Json::object()}, {"total_projects", 0}});
  EXPECT_EQ(empty["total_projects"], 0);
  EXPECT_EQ(empty["stats"], Json::object());
}

}  // namespace
}  // namespace orvex::manage
