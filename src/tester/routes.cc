// Handlers of the tester programme: parse, call, answer.
#include "tester/routes.h"

#include <iostream>

#include "tester/bundle.h"
#include "tester/opt_in.h"

namespace orvex::tester {

namespace {

using http::Reply;

Reply failure(const std::exception& error) {
  return Reply::json(Json{{"success", false}, {"error", error.what()}}, 500);
}

Json member_or(const Json& body, const char* name, Json fallback) {
  return body.is_object() && body.contains(name) ? body[name] : fallback;
}

Reply post_opt_in(context::AppContext& context, const http::Request& request) {
  try {
    const Json body = request.json_body();
    // Any other value than an object names none of the fields: refused before the session file is written.
    if (!body.is_object()) {
      return Reply::json(Json{{"success", false}, {"error", "The request body must be a JSON object"}}, 400);
    }
    const Json opt_in = member_or(body, "optIn", false);
    tester_opt_in(context, opt_in, member_or(body, "timestamp", nullptr),
                  member_or(body, "browserDiagnostics", Json::object()));
    return Reply::json(Json{{"success", true}, {"tester_mode", opt_in}, {"message", "Tester preference saved"}});
  } catch (const std::exception& error) {
    std::cout << " Tester opt-in error: " << error.what() << std::endl;
    return failure(error);
  }
}

Reply post_bundle_and_upload(context::AppContext& context) {
  try {
    const BundleResult result = bundle_and_upload(context);
    return Reply::json(Json{{"success", true},
                            {"message", "Testing data bundled successfully"},
                            {"zip_file", result.zip_file},
                            {"files_count", result.files_count}});
  } catch (const std::exception& error) {
    std::cout << " Bundle/upload error: " << error.what() << std::endl;
    return failure(error);
  }
}

}  // namespace

void register_tester_routes(http::Router& router, context::AppContext& context) {
  router.post("/api/tester/opt-in", [&context](http::Request& r) { return post_opt_in(context, r); });
  router.post("/api/tester/bundle-and-upload",
              [&context](http::Request&) { return post_bundle_and_upload(context); });
}

}  // namespace orvex::tester
