#include "builders/routes.h"

#include <iostream>

#include "builders/builder_errors.h"
#include "http/http_error.h"

namespace orvex::builders {

http::Reply answer_builder(const std::string& failure, const std::function<core::Json()>& operation) {
  try {
    return http::Reply::json(operation());
  } catch (const BuilderRefusal& refusal) {
    return http::Reply::json(core::Json{{"success", false}, {"error", refusal.what()}}, refusal.status());
  } catch (const http::HttpError&) {
    throw;
  } catch (const std::exception& e) {
    std::cout << failure << e.what() << std::endl;
    return http::Reply::json(core::Json{{"success", false}, {"error", e.what()}}, 500);
  }
}

core::Json builder_body(const http::Request& request) {
  std::string error;
  auto body = core::parse_json(request.body(), &error);
  if (!body) throw std::runtime_error("The request body is not valid JSON: " + error);
  return *body;
}

void register_builders_routes(http::Router& router, context::AppContext& context) {
  register_html_builder_routes(router, context);
  register_tutorial_routes(router, context);
}

}  // namespace orvex::builders
