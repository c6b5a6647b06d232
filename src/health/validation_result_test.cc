/*
 * Tests the pure data side of a run through tables of cases. They cover the pass rules at and
 * around each threshold, the seven categories' names and messages applied to one two-of-three
 * check list, the score bands for every count of passed categories out of seven, and the report
 * record's key order, null details and empty form. Each table loop uses SCOPED_TRACE or a streamed
 * name, so a failing row shows which case it was.
 */
#include "health/validation_result.h"

#include <gtest/gtest.h>

namespace orvex::health {
namespace {

TEST(PassRules, DecideEachCategoryByItsThreshold) {
  struct Case {
    PassRule rule;
    int passed, total;
    bool passes;
  };
  // Rows sit on both sides of each threshold: 7 of 10 is exactly 70 % and passes, 3 of 5 (60 %)
  // fails, and 4 of 5 (80 %) passes.
  const Case cases[] = {
      {PassRule::kAll, 5, 5, true},         {PassRule::kAll, 4, 5, false},
      {PassRule::kSeventyPct, 2, 3, false},  // 2 < 2.1: Windows' two skipped checks and a failing disk
      {PassRule::kSeventyPct, 3, 3, true},  {PassRule::kSeventyPct, 7, 10, true},
      {PassRule::kSeventyPct, 3, 5, false}, {PassRule::kSeventyPct, 4, 5, true},
      {PassRule::kEightyPct, 7, 8, true},   // one missing architecture item
      {PassRule::kEightyPct, 6, 8, false},  // two missing: 6 < 6.4
      {PassRule::kEightyPct, 8, 10, true},  {PassRule::kAtLeastOne, 1, 2, true},
      {PassRule::kAtLeastOne, 0, 3, false}, {PassRule::kAll, 0, 1, false},
  };
  for (const Case& c : cases) {
    // The rule prints as its enum number, 0 for kAll through 3 for kAtLeastOne.
    SCOPED_TRACE(std::to_string(static_cast<int>(c.rule)) + ": " + std::to_string(c.passed) + "/" +
                 std::to_string(c.total));
    EXPECT_EQ(category_passes(c.rule, c.passed, c.total), c.passes);
  }
}

TEST(PassRules, CategoriesCarryTheirRulesAndMessages) {
  const auto& all = categories();
  ASSERT_EQ(all.size(), 7u);
  // Two of three is about 66 %, below both percentage rules and short of kAll, so only the two
  // kAtLeastOne categories pass.
  const std::vector<Check> two_of_three = {{"a", true, ""}, {"b", false, ""}, {"c", true, ""}};
  struct Case {
    CategoryIndex index;
    std::string name, message;
    bool passed;
  };
  const Case cases[] = {
      {kSystemRequirements, "System Requirements", "2/3 system requirements met", false},
      {kSystemPerformance, "System Performance", "2/3 performance checks passed", false},
      {kArchitecture, "Architecture", "2/3 architecture checks passed", false},
      {kTemplates, "Templates", "2/3 template checks passed", false},
      {kProjectStructure, "Project Structure", "2/3 structure checks passed", false},
      {kSshConfiguration, "SSH Configuration", "2/3 SSH checks passed", true},
      {kNodeEnvironment, "Node.js Environment", "2/3 Node.js checks passed", true},
  };
  for (const Case& c : cases) {
    const ValidationResult result = summarize(all[c.index], two_of_three);
    EXPECT_EQ(result.name, c.name);
    EXPECT_EQ(result.message, c.message);
    EXPECT_EQ(result.passed, c.passed) << c.name;
  }
  // Heading and underline are compared for one category only.
  EXPECT_STREQ(all[kArchitecture].heading, "3️⃣ Architecture Validation");
  EXPECT_STREQ(all[kArchitecture].underline, "-------------------------");
}

TEST(ScoreBands, FollowTheCountOfPassedCategories) {
  struct Case {
    int passed;
    int score;
    std::string band, mark, status;
  };
  // Each row builds seven results with the first `passed` set to true. The scores follow integer
  // division: 5 of 7 gives 500 / 7 = 71, which is FAIR, and 4 of 7 gives 57, still FAIR.
  const Case cases[] = {
      {7, 100, "EXCELLENT", "🏆", "excellent"}, {6, 85, "GOOD", "✅", "good"},
      {5, 71, "FAIR", "⚠️", "fair"},            {4, 57, "FAIR", "⚠️", "fair"},
      {3, 42, "POOR", "❌", "poor"},            {2, 28, "POOR", "❌", "poor"},
      {1, 14, "POOR", "❌", "poor"},            {0, 0, "POOR", "❌", "poor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.passed);
    std::vector<ValidationResult> results;
    // Only the passed flags affect the score; the names C0 to C6 and the message do not.
    for (int i = 0; i < 7; ++i) results.push_back({"C" + std::to_string(i), i < c.passed, "m"});
    const Json report = build_report_record(results);
    EXPECT_EQ(report["score"], c.score);
    EXPECT_EQ(report["status"], c.status);
    EXPECT_EQ(score_band(c.score).band, c.band);
    EXPECT_EQ(score_band(c.score).mark, c.mark);
  }
}

TEST(ScoreBands, BoundariesAndRounding) {
  EXPECT_EQ(score_band(90).band, "EXCELLENT");
  EXPECT_EQ(score_band(89).band, "GOOD");
  EXPECT_EQ(score_band(75).band, "GOOD");
  EXPECT_EQ(score_band(74).band, "FAIR");
  EXPECT_EQ(score_band(50).band, "FAIR");
  EXPECT_EQ(score_band(49).band, "POOR");
  EXPECT_EQ(score_band(75).text, "ORVEX is ready with minor issues");
  // 2/3 is 66.6…, which is cut to 66 rather than rounded to 67.
  EXPECT_EQ(report_score(2, 3), 66);  // rounded down
  EXPECT_EQ(report_score(0, 0), 0);
}

TEST(ReportRecord, HasFieldsInOrderAndNullDetails) {
  const Json report = build_report_record({{"System Requirements", true, "5/5 system requirements met"},
                                           {"Templates", false, "Templates directory missing"}});
  std::vector<std::string> keys;
  // The expectation fixes the iteration order of items() to the insertion order used by
  // build_report_record.
  for (const auto& [key, value] : report.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"status", "score", "passed_checks", "total_checks", "results"}));
  EXPECT_EQ(report["passed_checks"], 1);
  EXPECT_EQ(report["total_checks"], 2);
  EXPECT_EQ(report["score"], 50);
  EXPECT_EQ(report["status"], "fair");
  EXPECT_EQ(report["results"][1].dump(),
            R"({"name":"Templates","passed":false,"message":"Templates directory missing","details":null})");
  // An empty list reaches the zero-total guard in report_score, so the score is 0, the status is
  // poor and results is an empty array.
  EXPECT_EQ(build_report_record({}).dump(),
            R"({"status":"poor","score":0,"passed_checks":0,"total_checks":0,"results":[]})");
}

}  // namespace
}  // namespace orvex::health
