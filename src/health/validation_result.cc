/*
 * Turns check outcomes into category results and the run's report. summarize counts passed checks
 * and applies the category's PassRule. report_score makes a rounded-down percentage of passed
 * categories, and score_band names that percentage. build_report_record puts the counts, the
 * status and each result's JSON together in a fixed key order. categories holds the seven category
 * descriptions, built on the first call.
 */
#include "health/validation_result.h"

#include "core/text.h"

namespace orvex::health {

Json to_json(const ValidationResult& result) {
  Json item = Json::object();
  item["name"] = result.name;
  item["passed"] = result.passed;
  item["message"] = result.message;
  // details is written as JSON null on every item, so the key is always present in the record.
  item["details"] = nullptr;
  return item;
}

bool category_passes(PassRule rule, int passed, int total) {
  switch (rule) {
    case PassRule::kAll: return passed == total;
    // Multiplying both sides by 10 keeps the comparison in integers: 7 of 10 gives 70 >= 70 and
    // passes, while 2 of 3 gives 20 >= 21 and fails.
    case PassRule::kSeventyPct: return passed * 10 >= total * 7;
    case PassRule::kEightyPct: return passed * 10 >= total * 8;
    case PassRule::kAtLeastOne: return passed >= 1;
  }
  // Reached only for a value outside the four named rules, which then fails.
  return false;
}

const std::vector<Category>& categories() {
  // The function-local static is built on the first call, and its order matches CategoryIndex,
  // which callers use to index it.
  static const std::vector<Category> kCategories = {
      {"1️⃣ System Requirements", "---------------------", "System Requirements", PassRule::kAll,
       "system requirements met"},
      {"2️⃣ System Performance", "--------------------", "System Performance", PassRule::kSeventyPct,
       "performance checks passed"},
      {"3️⃣ Architecture Validation", "-------------------------", "Architecture", PassRule::kEightyPct,
       "architecture checks passed"},
      {"4️⃣ Template Validation", "---------------------", "Templates", PassRule::kAll,
       "template checks passed"},
      {"5️⃣ Project Structure", "-------------------", "Project Structure", PassRule::kSeventyPct,
       "structure checks passed"},
      {"6️⃣ SSH Configuration", "-------------------", "SSH Configuration", PassRule::kAtLeastOne,
       "SSH checks passed"},
      {"7️⃣ Node.js Environment", "---------------------", "Node.js Environment", PassRule::kAtLeastOne,
       "Node.js checks passed"},
  };
  return kCategories;
}

ValidationResult summarize(const Category& category, const std::vector<Check>& checks) {
  int passed = 0;
  for (const Check& check : checks) passed += check.passed ? 1 : 0;
  const int total = static_cast<int>(checks.size());
  // With 2 of 3 checks, Templates gives "2/3 template checks passed". With no checks, kAll passes
  // (0 == 0) and kAtLeastOne fails.
  return {category.name, category_passes(category.rule, passed, total),
          std::to_string(passed) + "/" + std::to_string(total) + " " + category.counted};
}

int report_score(int passed_categories, int total_categories) {
  if (total_categories <= 0) return 0;
  // Integer division rounds down: 2 of 3 gives 66 and 6 of 7 gives 85.
  return passed_categories * 100 / total_categories;
}

ScoreBand score_band(int score) {
  // Each threshold is an inclusive lower bound tried from the top, so 90 is EXCELLENT and 89 is
  // GOOD.
  if (score >= 90) return {"EXCELLENT", "🏆", "ORVEX is ready for takeoff!"};
  if (score >= 75) return {"GOOD", "✅", "ORVEX is ready with minor issues"};
  if (score >= 50) return {"FAIR", "⚠️", "ORVEX has some issues but will still work"};
  return {"POOR", "❌", "ORVEX has significant issues"};
}

Json build_report_record(const std::vector<ValidationResult>& results) {
  int passed = 0;
  Json items = Json::array();
  for (const ValidationResult& result : results) {
    passed += result.passed ? 1 : 0;
    items.push_back(to_json(result));
  }
  const int total = static_cast<int>(results.size());
  const int score = report_score(passed, total);
  Json report = Json::object();
  // status is the band in lower case, for example "fair" for a score of 50. The keys are set in
  // the order the record lists them.
  report["status"] = core::ascii_lower(score_band(score).band);
  report["score"] = score;
  report["passed_checks"] = passed;
  report["total_checks"] = total;
  report["results"] = std::move(items);
  return report;
}

}  // namespace orvex::health
