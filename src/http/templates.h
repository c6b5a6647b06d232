#pragma once
// Page templates (Mustache) rendered with named values. Every file of `partials/` is a
// partial by its base name; every page can call the `file_version` lambda.
#include <filesystem>
#include <optional>
#include <string>

#include "core/json_io.h"

namespace orvex::http {

using Json = core::Json;

class TemplateNotFound : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Modification time in whole seconds of `project_dir/file_path` (or `file_path` as given,
// relative to the working directory), or "dev" when it is missing or anything fails.
std::string file_version(const std::string& file_path,
                         const std::optional<std::filesystem::path>& project_dir = std::nullopt);

class TemplateRenderer {
 public:
  explicit TemplateRenderer(std::filesystem::path templates_dir);
  // Throws TemplateNotFound when the template file is missing.
  std::string render(const std::string& name, const Json& values) const;
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

}  // namespace orvex::http
