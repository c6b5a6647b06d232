#pragma once
// The snapshot writer's string encoder. Snapshot files are tens of megabytes of text, and
// escaping them in long runs is several times faster than the general JSON writer while
// giving the same bytes as core::dump_json.
#include <string>
#include <string_view>

namespace orvex::timemachine {

// Appends `text` as a JSON string literal, quotes included. `text` must be valid UTF-8.
// With `ensure_ascii`, characters beyond ASCII are written as \uXXXX escapes.
void append_json_string(std::string& out, std::string_view text, bool ensure_ascii = false);

}  // namespace orvex::timemachine
