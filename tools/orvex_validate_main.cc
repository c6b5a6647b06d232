// orvex-validate: the readiness validator on its own, outside the server, over the same
// code and data roots the workbench would use. Exit status 0 when the machine is ready
// (score 75 or more), 1 otherwise.
#include <exception>
#include <iostream>

#include "app/code_root.h"
#include "context/app_context.h"
#include "health/validator.h"

int main() {
  using namespace orvex;
  try {
    const context::Settings settings = context::read_settings();
    const std::filesystem::path code_root = app::get_code_root(settings);
    const std::filesystem::path data_root = context::get_data_root(settings, code_root);
    health::ORVEXValidator validator(code_root, data_root);
    const health::Json report = validator.run_all_validations();
    if (report.value("score", 0) >= 75) {
      std::cout << "🚀 Validation passed! ORVEX is ready to use." << std::endl;
      return 0;
    }
    std::cout << "⚠️ Validation completed with issues. ORVEX may still work." << std::endl;
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "Validation failed: " << e.what() << std::endl;
    return 1;
  }
}
