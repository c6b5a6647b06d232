#pragma once
// The three commands that run the project's build script `node build-and-deploy.js
// <source>`; the loop lock is released while the script runs.
#include <string>

#include "context/app_context.h"
#include "core/json_io.h"

namespace orvex::publish {

using Json = core::Json;

// Answers of build, deploy and build-and-update; refusals throw http::Refusal.
Json build_project(context::AppContext& context, const std::string& dev_project);
Json deploy_project(context::AppContext& context, const std::string& dev_project);
Json build_and_update(context::AppContext& context, const std::string& dev_project);

}  // namespace orvex::publish
