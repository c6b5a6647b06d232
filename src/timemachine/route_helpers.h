#pragma once
// Request and answer shapes shared by the project and system time-machine routes.
#include <string>

#include <optional>

#include "http/reply.h"
#include "timemachine/snapshot_ops.h"

namespace orvex::timemachine {

// {"success": false, "error": text} with the status.
http::Reply refusal(int status, const std::string& error);

// Runs `work`, answering a TmRefusal in its own shape.
template <class Work>
http::Reply answer_refusals(Work&& work) {
  try {
    return work();
  } catch (const TmRefusal& refused) {
    return refusal(refused.status(), refused.what());
  }
}

// The form field `keepLast` (10 when absent); 422 unless it is a whole number.
long long parse_keep_last(const std::optional<std::string>& value);

// `text` with every byte outside the URL-safe set written as %XX.
std::string url_encode(const std::string& text);

}  // namespace orvex::timemachine
