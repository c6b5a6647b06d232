#include "app/startup_steps.h"

#include "health/validator.h"
#include "manage/trash.h"

namespace orvex::app {

int run_startup_validation(const context::AppContext& context) {
  return health::run_validation_score(context.code_root, context.data_root);
}

int count_trash_at_startup(context::AppContext& context) { return manage::get_actual_trash_count(context); }

}  // namespace orvex::app
