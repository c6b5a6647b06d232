#pragma once
// The HTTP application: middleware, mounts and every subsystem's routes, in order.
#include <memory>

#include "context/app_context.h"
#include "http/pipeline.h"
#include "http/templates.h"

namespace orvex::app {

struct Application {
  std::unique_ptr<http::TemplateRenderer> templates;
  http::Pipeline pipeline;
};

// Builds the application for `context`; prints the console line of the mounts.
std::unique_ptr<Application> build_application(context::AppContext& context);

}  // namespace orvex::app
