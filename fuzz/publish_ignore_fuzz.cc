// The publish ignore test: the first line is the item's path below the project, the other
// lines are .ftpignore patterns (trimmed, as load_ftpignore reads them).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/text.h"
#include "publish/ignore_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines = orvex::core::split(input, '\n');
  if (lines.empty()) return 0;
  const std::string relative = lines.front();
  std::vector<std::string> patterns;
  for (std::size_t i = 1; i < lines.size(); ++i) patterns.push_back(orvex::core::trim(lines[i]));
  // A root that does not exist: the size check then never reads a real file.
  const fs::path root = "/nonexistent-orvex-fuzz/project";
  orvex::publish::ignore_decision(root / relative, root, patterns);
  orvex::publish::is_skipped_dot_name(relative);
  return 0;
}
