// The admin-panel stripping of pages copied for deployment, on any UTF-8 page (the tree
// cleaner skips other files). A regular expression that gives up throws, and the cleaner
// then leaves the file as it was, so std::runtime_error is an expected answer.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "backups/admin_panels.h"
#include "core/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const orvex::backups::AdminPanelCleaner cleaner;
  const std::string page(reinterpret_cast<const char*>(data), size);
  if (!orvex::core::is_valid_utf8(page)) return 0;
  try {
    cleaner.clean_text(page, "prod");
  } catch (const std::runtime_error&) {
  }
  return 0;
}
