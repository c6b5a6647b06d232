#pragma once
// The handlers' own refusals: {"success": false, "error": text} with a status.
#include <string>

#include "http/reply.h"

namespace orvex::media {

inline http::Reply refusal(int status, const std::string& text) {
  return http::Reply::json(core::Json{{"success", false}, {"error", text}}, status);
}

}  // namespace orvex::media
