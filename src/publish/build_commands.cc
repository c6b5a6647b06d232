/*
 * Runs the project's build script with Node against DATA/<dev_project>/source and turns the
 * outcome into JSON answers or http::Refusal errors. build_project and build_and_update first
 * check that the source folder and build-and-deploy.js both exist, then run the script without
 * naming a working directory. deploy_project instead requires the project to be registered in
 * context.projects and runs the script from code_root. Only build_and_update writes its progress
 * and failures to the project's log.
 */
#include "publish/build_commands.h"

#include "core/run_command.h"
#include "projects/project_config.h"
#include "publish/publish_settings.h"

namespace orvex::publish {

namespace {

// The script lives in the code root rather than in a project, so every project is built by the
// same build-and-deploy.js.
fs::path build_script(const context::AppContext& context) { return context.code_root / "build-and-deploy.js"; }

core::CommandResult run_build_script(const context::AppContext& context, const fs::path& source,
                                     const std::optional<fs::path>& cwd) {
  // The command is passed as separate arguments: node, the script path and the source folder, so
  // no shell parses the paths.
  return core::run_command({"node", build_script(context).string(), source.string()}, cwd, 30);
}

}  // namespace

Json build_project(context::AppContext& context, const std::string& dev_project) {
  const fs::path source = context.data / dev_project / "source";
  if (!fs::exists(source)) throw http::Refusal(404, "Project source not found");
  if (!fs::exists(build_script(context))) throw http::Refusal(500, "Build script not found");
  const core::CommandResult result = run_build_script(context, source, std::nullopt);
  if (!result.success) throw http::Refusal(500, "Build failed: " + result.output);
  return Json{{"success", true}, {"message", "Project built successfully"}, {"output", result.output}};
}

Json deploy_project(context::AppContext& context, const std::string& dev_project) {
  // Registration in context.projects is checked first here, while the other two commands look only
  // at folders on disk.
  if (!context.projects.contains(dev_project)) throw http::Refusal(404, "Project not found");
  const fs::path source = context.data / dev_project / "source";
  if (!fs::exists(source)) throw http::Refusal(404, "Project source not found");
  try {
    const core::CommandResult result = run_build_script(context, source, context.code_root);
    if (!result.success) throw http::Refusal(500, "Deployment failed: " + result.output);
  } catch (const http::Refusal&) {
    // A refusal thrown for a failed run passes through unchanged; only other exceptions are
    // wrapped as a deployment error.
    throw;
  } catch (const std::exception& e) {
    throw http::Refusal(500, "Deployment error: " + std::string(e.what()));
  }
  return Json{{"success", true}, {"message", "Project " + dev_project + " deployed successfully"}};
}

Json build_and_update(context::AppContext& context, const std::string& dev_project) {
  const fs::path project_dir = context.data / dev_project;
  if (!fs::exists(project_dir)) throw http::Refusal(404, "Project not found");
  const fs::path source = project_dir / "source";
  if (!fs::exists(source)) throw http::Refusal(404, "Project source directory not found");
  if (!fs::exists(build_script(context))) throw http::Refusal(500, "Build script not found");
  try {
    projects::log_message(context, dev_project, " Starting build and update...");
    const core::CommandResult result = run_build_script(context, source, std::nullopt);
    if (!result.success) {
      // The failure is logged at level "error" before the refusal is thrown; the catch below
      // rethrows that refusal untouched, so it is not logged a second time.
      projects::log_message(context, dev_project, " Build failed: " + result.output, "error");
      throw http::Refusal(500, "Build failed: " + result.output);
    }
    projects::log_message(context, dev_project, " Build and update completed successfully");
    return Json{{"success", true},
                {"message", "Project '" + dev_project + "' built and updated successfully!"},
                {"details", "Used existing build-and-deploy.js - check trip folder for preview"},
                {"output", result.output}};
  } catch (const http::Refusal&) {
    throw;
  } catch (const std::exception& e) {
    // Any other exception is logged and then reported as a 500 that carries its message.
    projects::log_message(context, dev_project, " Build error: " + std::string(e.what()), "error");
    throw http::Refusal(500, "Build error: " + std::string(e.what()));
  }
}

}  // namespace orvex::publish
