// Handlers of the tester programme: parse, call, answer.
#include "tester/routes.h"

#include "http/http_error.h"
#include "http/refusal.h"
#include "tester/bundle.h"
#include "tester/opt_in.h"

namespace orvex::tester {

namespace {

using http::Reply;

// A body that is not JSON has always been a failure of the opt-in (500 with the request
// error's text), not a request error of its own.
Json opt_in_body(const http::Request& request) {
  try {
    return request.json_body();
  } catch (const http::HttpError& error) {
    throw std::runtime_error(error.what());
  }
}

Json member_or(const Json& body, const char* name, Json fallback) {
  return body.is_object() && body.contains(name) ? body[name] : fallback;
}

Reply post_opt_in(context::AppContext& context, const http::Request& request) {
  const Json body = opt_in_body(request);
  // Any other value than an object names none of the fields: refused before the session file is written.
  if (!body.is_object()) throw http::Refusal(400, "The request body must be a JSON object");
  const Json opt_in = member_or(body, "optIn", false);
  tester_opt_in(context, opt_in, member_or(body, "timestamp", nullptr),
                member_or(body, "browserDiagnostics", Json::object()));
  return Reply::json(Json{{"success", true}, {"tester_mode", opt_in}, {"message", "Tester preference saved"}});
}

Reply post_bundle_and_upload(context::AppContext& context) {
  const BundleResult result = bundle_and_upload(context);
  return Reply::json(Json{{"success", true},
                          {"message", "Testing data bundled successfully"},
                          {"zip_file", result.zip_file},
                          {"files_count", result.files_count}});
}

}  // namespace

void register_tester_routes(http::Router& router, context::AppContext& context) {
  // Refusals and failures answer {"success": false, "error": ...}; a failure is logged.
  http::RouteGroup group(router, http::AnswerForm::kSuccessError);
  group.post("/api/tester/opt-in", [&context](http::Request& r) { return post_opt_in(context, r); },
             http::OnFailure().logged(" Tester opt-in error: "));
  group.post("/api/tester/bundle-and-upload", [&context](http::Request&) { return post_bundle_and_upload(context); },
             http::OnFailure().logged(" Bundle/upload error: "));
}

}  // namespace orvex::tester
