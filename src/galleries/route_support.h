#pragma once
// What the gallery handlers share: the project check, and the answers of the editing
// endpoints. Those answer in the {"success": false, "error": ...} form with status 200:
// their refusals are thrown as http::Refusal(kEditRefused, ...), and their routes are
// registered with `edit_failure()` so that a failed edit answers the same way.
#include <string>
#include <vector>

#include "context/app_context.h"
#include "core/json_io.h"
#include "http/refusal.h"
#include "http/request.h"
#include "http/router.h"

namespace orvex::galleries {

using Json = core::Json;

// The status of a refused or failed edit.
constexpr int kEditRefused = 200;

// The project check; a refusal ends the request as {"detail": ...} (http::HttpError).
Json require_project(const context::AppContext& context, const std::string& dev_project,
                     const std::vector<std::string>& types = {"gallery"},
                     const std::string& wrong_type_text = "Not a Gallery project");

// An edit's failure: success false with what happened, status 200.
inline http::OnFailure edit_failure() { return http::OnFailure("", kEditRefused); }

// The request body as JSON; a body that is not JSON is refused (success false, status 200).
Json edit_body(const http::Request& request);

// An edit's body names its changes as members: any other value than an object is refused
// (as success false) before a copy is written.
const Json& require_object_body(const Json& body);

}  // namespace orvex::galleries
