#include "app/validation_seam.h"

#include <stdexcept>

namespace orvex::app {

int run_startup_validation(const AppContext&) {
  throw std::runtime_error("the readiness validator is not part of this build yet");
}

int count_trash_at_startup(AppContext&) { return 0; }

}  // namespace orvex::app
