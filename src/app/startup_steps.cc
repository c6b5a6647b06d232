#include "app/startup_steps.h"

#include "backups/interrupted_work.h"
#include "health/validator.h"
#include "manage/trash.h"

namespace orvex::app {

int run_startup_validation(const context::AppContext& context) {
  return health::run_validation_score(context.code_root, context.data_root);
}

int count_trash_at_startup(context::AppContext& context) {
  backups::clean_interrupted_backups(context.data);  // before the first request can see a cut-off restore
  return manage::get_actual_trash_count(context);
}

}  // namespace orvex::app
