#pragma once
// Request shapes shared by the project and system time-machine routes.
#include <optional>
#include <string>

namespace orvex::timemachine {

// The form field `keepLast` (10 when absent); 422 unless it is a whole number.
long long parse_keep_last(const std::optional<std::string>& value);

// `text` with every byte outside the URL-safe set written as %XX.
std::string url_encode(const std::string& text);

}  // namespace orvex::timemachine
