#pragma once
// What the gallery handlers share: the project check as an HTTP error, and the answer
// shape of the editing endpoints ({"success": false, "error": ...} with status 200).
#include <functional>
#include <string>
#include <vector>

#include "context/app_context.h"
#include "core/json_io.h"
#include "http/reply.h"
#include "http/request.h"

namespace orvex::galleries {

using Json = core::Json;

// The project check; a refusal ends the request as {"detail": ...}.
Json require_project(const context::AppContext& context, const std::string& dev_project,
                     const std::vector<std::string>& types = {"gallery"},
                     const std::string& wrong_type_text = "Not a Gallery project");

// Runs `work` on the parsed body after the project check; its answer is sent with status
// 200, and any failure (body not JSON included) as success false with its text.
http::Reply edit_reply(const std::function<Json(const Json& body)>& work, const http::Request& request);

Json failure(const std::string& text);

// An edit's body names its changes as members: any other value than an object is refused
// (as success false) before a copy is written.
const Json& require_object_body(const Json& body);

}  // namespace orvex::galleries
