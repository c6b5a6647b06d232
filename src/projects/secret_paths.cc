#include "projects/secret_paths.h"

#include <string>
#include <vector>

namespace orvex::projects {

bool is_secret_data_path(const std::filesystem::path& relative) {
  std::vector<std::string> parts;
  for (const auto& part : relative.lexically_normal()) parts.push_back(part.string());
  if (parts.empty()) return false;
  const std::string& file_name = parts.back();
  if (file_name == "orvex_blotter.json") return true;
  if (parts.size() == 2 && file_name == parts[0] + ".json") return true;
  // Folders only: the last part is the file itself.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string& folder = parts[i];
    if (folder == "tokens" || folder == "security") return true;
    if (folder == "keys") {
      const bool public_status = i == 1 && i + 2 < parts.size() && parts[i + 1] == "status";
      if (!public_status) return true;
    }
  }
  return false;
}

}  // namespace orvex::projects
