/*
 * Runs the readiness checks category by category and prints a console report to the stream given
 * at construction. Each validate_ method gathers its checks. run_category prints the category's
 * heading and one line per check, then record appends the summarized result to results_.
 * generate_report turns results_ into the report record and score. Calling a validate_ method
 * again appends another result to the same report.
 */
#include "health/validator.h"

#include "core/run_command.h"

namespace orvex::health {

// The paths and the home folder are worked out once here. set_home and paths() change them only
// for validate_ calls made afterwards.
ORVEXValidator::ORVEXValidator(const fs::path& code_root, const fs::path& data_root, std::ostream& out)
    : paths_(validator_paths(code_root, data_root)), home_(home_dir()), out_(out) {}

Json ORVEXValidator::run_all_validations() {
  out_ << "🔍 ORVEX Pre-Flight Validation" << std::endl;
  out_ << "==============================" << std::endl;
  out_ << "Running comprehensive checks before project creation..." << std::endl;
  out_ << std::endl;
  // This order fixes the order of results_, and so of the report's results array; it matches the
  // category table.
  validate_system_requirements();
  validate_system_performance();
  validate_architecture();
  validate_templates();
  validate_project_structure();
  validate_ssh_setup();
  validate_node_environment();
  return generate_report();
}

void ORVEXValidator::print_heading(const Category& category) {
  out_ << category.heading << std::endl;
  out_ << category.underline << std::endl;
}

void ORVEXValidator::print_checks(const std::vector<Check>& checks, const char* failure_mark) {
  for (const Check& check : checks) {
    // Passed lines get ✅. Failed lines get failure_mark, which is ❌ unless the category passes
    // another mark.
    out_ << "   " << (check.passed ? "✅" : failure_mark) << " " << check.message << std::endl;
  }
}

ValidationResult ORVEXValidator::record(ValidationResult result) {
  // A blank line closes each category's block on the console before the result is stored.
  out_ << std::endl;
  results_.push_back(result);
  return result;
}

ValidationResult ORVEXValidator::run_category(CategoryIndex index, const std::vector<Check>& checks,
                                              const char* failure_mark) {
  const Category& category = categories()[index];
  print_heading(category);
  print_checks(checks, failure_mark);
  // summarize receives the same checks that were printed, so the printed lines and the counts in
  // the message agree.
  return record(summarize(category, checks));
}

ValidationResult ORVEXValidator::validate_system_requirements() {
  return run_category(kSystemRequirements, system_requirement_checks());
}

ValidationResult ORVEXValidator::validate_system_performance() {
  // A weak machine is a warning, not a fault: its failures are marked as such.
  return run_category(kSystemPerformance, performance_checks(paths_.data_root), "⚠️");
}

ValidationResult ORVEXValidator::validate_architecture() {
  return run_category(kArchitecture, architecture_checks(paths_));
}

ValidationResult ORVEXValidator::validate_templates() {
  const Category& category = categories()[kTemplates];
  const std::optional<std::vector<Check>> checks = template_checks(paths_.templates_dir);
  // A missing folder skips summarize, so the message is plain text rather than a p/t count, and
  // the category fails.
  if (!checks) {
    print_heading(category);
    out_ << "   ❌ Templates directory missing" << std::endl;
    return record({category.name, false, "Templates directory missing"});
  }
  if (checks->empty()) {
    // Nothing to look at counts as one check made and none passed.
    print_heading(category);
    out_ << "   ✅ No template files to validate" << std::endl;
    // One failing check under kAll gives "0/1 template checks passed" and a failed category.
    return record(summarize(category, {{"Templates", false, ""}}));
  }
  return run_category(kTemplates, *checks);
}

ValidationResult ORVEXValidator::validate_project_structure() {
  return run_category(kProjectStructure, structure_checks(paths_));
}

ValidationResult ORVEXValidator::validate_ssh_setup() {
  // ssh-add -l runs here and its result is handed to ssh_checks, which runs no commands itself, so
  // tests can pass chosen results.
  const core::CommandResult agent = core::run_command({"ssh-add", "-l"});
  return run_category(kSshConfiguration, ssh_checks(home_, agent));
}

ValidationResult ORVEXValidator::validate_node_environment() {
  return run_category(kNodeEnvironment, node_checks());
}

Json ORVEXValidator::generate_report() {
  Json report = build_report_record(results_);
  // The score is read back from the record, so the console and the record show the same number.
  // For example, 6 of 7 prints "Score: 6/7 checks passed (85%)".
  const int score = report["score"].get<int>();
  const ScoreBand band = score_band(score);
  out_ << "🎯 ORVEX Pre-Flight Report" << std::endl;
  out_ << "=========================" << std::endl;
  out_ << std::endl;
  out_ << band.mark << " " << band.band << "! " << band.text << std::endl;
  out_ << "   Score: " << report["passed_checks"].get<int>() << "/" << report["total_checks"].get<int>()
       << " checks passed (" << score << "%)" << std::endl;
  out_ << std::endl;
  out_ << "🎨 Your Development Environment Includes:" << std::endl;
  for (const char* feature : {"   • 🌐 Boost.Beast web server with a modern browser interface",
                              "   • 📁 Project structure with trip deployments", "   • 🔑 SSH key management system",
                              "   • 📋 GitLab integration ready", "   • 📊 Project dashboard and monitoring",
                              "   • ⚛️  React development environment", "   • 🚀 Universal build and deploy system"}) {
    out_ << feature << std::endl;
  }
  out_ << std::endl;
  return report;
}

int run_validation_score(const fs::path& code_root, const fs::path& data_root) {
  // The constructor's default stream is used, so every call prints the full report to std::cout.
  ORVEXValidator validator(code_root, data_root);
  const Json report = validator.run_all_validations();
  const auto score = report.find("score");
  // A missing or non-integer score gives 0, so callers always get a number.
  return score != report.end() && score->is_number_integer() ? score->get<int>() : 0;
}

}  // namespace orvex::health
