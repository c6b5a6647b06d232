/*
 * Registers both builders' routes and supplies the failure policy and JSON body parsing that their
 * handlers share.
 */
#include "builders/routes.h"

namespace orvex::builders {

http::OnFailure logged_failure(const std::string& log) { return http::OnFailure().logged(log); }

core::Json builder_body(const http::Request& request) {
  std::string error;
  // When parse_json returns an empty result, it leaves the parser's message in error for the
  // thrown text.
  auto body = core::parse_json(request.body(), &error);
  if (!body) throw std::runtime_error("The request body is not valid JSON: " + error);
  return *body;
}

void register_builders_routes(http::Router& router, context::AppContext& context) {
  register_html_builder_routes(router, context);
  register_tutorial_routes(router, context);
}

}  // namespace orvex::builders
