#pragma once
// The pieces of a readiness run that are pure data: one check, one category's result,
// the pass rules, the score bands and the report record answered to every caller.
#include <string>
#include <vector>

#include "core/json_io.h"

namespace orvex::health {

using Json = core::Json;

// One check inside a category: only the message is printed, only the counts reach the
// category's result.
struct Check {
  std::string label;
  bool passed = false;
  std::string message;
};

// One category's outcome; `details` is always null in the report.
struct ValidationResult {
  std::string name;
  bool passed = false;
  std::string message;
};

Json to_json(const ValidationResult& result);

// How many of a category's checks must pass.
enum class PassRule {
  kAll,         // every check
  kSeventyPct,  // p >= 0.7 x t
  kEightyPct,   // p >= 0.8 x t
  kAtLeastOne,  // p >= 1
};

// Exact integer comparisons, so that 7 of 10 passes 70 % without floating-point doubt.
bool category_passes(PassRule rule, int passed, int total);

// The fixed description of one category: console heading and underline, result name,
// pass rule, and the words after "{p}/{t} " in its result message.
struct Category {
  const char* heading;
  const char* underline;
  const char* name;
  PassRule rule;
  const char* counted;
};

// The seven categories, in run order.
const std::vector<Category>& categories();
enum CategoryIndex {
  kSystemRequirements, kSystemPerformance, kArchitecture, kTemplates,
  kProjectStructure, kSshConfiguration, kNodeEnvironment,
};

// The category's result from its checks.
ValidationResult summarize(const Category& category, const std::vector<Check>& checks);

// (passed x 100) div total, rounded down; 0 when nothing ran.
int report_score(int passed_categories, int total_categories);

struct ScoreBand {
  std::string band;  // "EXCELLENT", "GOOD", "FAIR", "POOR"
  std::string mark;
  std::string text;
};
ScoreBand score_band(int score);

// status (band in lower case), score, passed_checks, total_checks, results.
Json build_report_record(const std::vector<ValidationResult>& results);

}  // namespace orvex::health
