#pragma once
// From a create-project form to a complete project: configuration and blotter, the starter
// copied in, placeholders and snippets filled, the trip folder for the preview, Git.
#include <filesystem>
#include <string>

#include "context/app_context.h"
#include "core/json_io.h"
#include "projects/project_config.h"

namespace orvex::creation {

using Json = core::Json;
namespace fs = std::filesystem;

struct CreationResult {
  bool success = false;
  std::string dev_project;
  Json data;  // the in-memory record, or {"error": text}
};

CreationResult create_complete_project(context::AppContext& context, const Json& form);

// The steps, in the order the pipeline runs them.
bool create_project_structure(context::AppContext& context, const projects::BlotterProjectConfig& config);
bool setup_project_template(context::AppContext& context, const projects::BlotterProjectConfig& config);
void configure_gallery_template(context::AppContext& context, const projects::BlotterProjectConfig& config,
                                const fs::path& source_dir);
bool setup_project_preview(context::AppContext& context, const projects::BlotterProjectConfig& config);
bool generate_project_dashboard_integration(context::AppContext& context, const projects::BlotterProjectConfig& config);

// The starter folder of a project type in the code root ("" when the type has none).
fs::path template_dir_for(const context::AppContext& context, const std::string& project_type);

// Creates `destination` with its parents and merges `source` into it.
void copy_tree(const fs::path& source, const fs::path& destination);

}  // namespace orvex::creation
