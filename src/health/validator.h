#pragma once
// The readiness validator: seven categories of checks that say whether this machine can
// carry ORVEX projects (outside commands, the workbench's own files, starters, disk,
// memory, SSH, Node.js). It prints a readable report and answers a report record with a
// percentage score. A validator serves one run; every caller makes a new one. No caller
// stops on a low score.
#include <filesystem>
#include <iostream>
#include <vector>

#include "health/validation_result.h"
#include "health/validator_checks.h"

namespace orvex::health {

namespace fs = std::filesystem;

class ORVEXValidator {
 public:
  ORVEXValidator(const fs::path& code_root, const fs::path& data_root, std::ostream& out = std::cout);

  // Runs the seven categories in order, then the report; answers the report record.
  Json run_all_validations();

  // Each category prints its heading and check lines, appends its result and answers it.
  ValidationResult validate_system_requirements();
  ValidationResult validate_system_performance();
  ValidationResult validate_architecture();
  ValidationResult validate_templates();
  ValidationResult validate_project_structure();
  ValidationResult validate_ssh_setup();
  ValidationResult validate_node_environment();

  // Prints the summary and answers the report record of the results so far.
  Json generate_report();

  const std::vector<ValidationResult>& results() const { return results_; }
  ValidatorPaths& paths() { return paths_; }
  // Where the user's .ssh folder is looked for (the home folder by default).
  void set_home(const fs::path& home) { home_ = home; }

 private:
  void print_heading(const Category& category);
  void print_checks(const std::vector<Check>& checks, const char* failure_mark = "❌");
  ValidationResult record(ValidationResult result);
  ValidationResult run_category(CategoryIndex index, const std::vector<Check>& checks,
                                const char* failure_mark = "❌");

  ValidatorPaths paths_;
  fs::path home_;
  std::ostream& out_;
  std::vector<ValidationResult> results_;
};

// A whole run over the two roots; the report's score (0 when absent). Used by the start-up
// validation thread and the create-project readiness check. Outside programs run through
// core::run_command, which lets other requests be served while they run.
int run_validation_score(const fs::path& code_root, const fs::path& data_root);

}  // namespace orvex::health
