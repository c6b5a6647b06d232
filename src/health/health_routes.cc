/*
 * Wires three health endpoints onto the router. Each handler is a thin wrapper that catches any
 * std::exception and turns it into a JSON reply, so no exception escapes the handler. The
 * validation report and the performance metrics answer 500 with an "error" field. The file-browser
 * opener answers with no explicit status and a success flag of false, the same shape its normal
 * reply already uses.
 */
#include "health/health_routes.h"

#include <exception>

#include "health/performance.h"
#include "health/validator.h"

namespace orvex::health {

namespace {

http::Reply get_validation_run(const context::AppContext& context) {
  try {
    // A new validator is built on every request from the roots the context holds at that moment.
    ORVEXValidator validator(context.code_root, context.data_root);
    return http::Reply::json(validator.run_all_validations());
  } catch (const std::exception& e) {
    return http::Reply::json({{"error", std::string("Validation failed: ") + e.what()}}, 500);
  }
}

http::Reply get_system_performance(const context::AppContext& context) {
  try {
    return http::Reply::json(collect_performance_metrics(context.data_root));
  } catch (const std::exception& e) {
    return http::Reply::json({{"error", e.what()}}, 500);
  }
}

http::Reply post_open_finder(const context::AppContext& context) {
  try {
    return http::Reply::json(open_in_file_browser(context.data_root));
  } catch (const std::exception& e) {
    return http::Reply::json({{"success", false}, {"error", e.what()}});
  }
}

}  // namespace

void register_health_routes(http::Router& router, context::AppContext& context) {
  // The lambdas capture the context by reference, so the context must outlive the router that
  // holds them.
  router.get("/api/validation/run", [&context](http::Request&) { return get_validation_run(context); });
  router.get("/api/system/performance", [&context](http::Request&) { return get_system_performance(context); });
  router.post("/api/orvex/open-finder", [&context](http::Request&) { return post_open_finder(context); });
}

}  // namespace orvex::health
