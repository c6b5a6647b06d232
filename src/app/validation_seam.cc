/*
 * Returns the validator's score for the roots and reports zero trash without counting.
 */
#include "app/validation_seam.h"

#include "health/validator.h"

namespace orvex::app {

int run_startup_validation(const AppContext& context) {
  return health::run_validation_score(context.code_root, context.data_root);
}

int count_trash_at_startup(AppContext&) { return 0; }

}  // namespace orvex::app
