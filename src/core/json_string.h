#pragma once
// A JSON string encoder for the large files written by hand (snapshots, the waypoint
// universe): escaping long runs at once is several times faster than the general JSON
// writer, and gives the same bytes as core::dump_json.
#include <string>
#include <string_view>

namespace orvex::core {

// Appends `text` as a JSON string literal, quotes included. `text` must be valid UTF-8.
// With `ensure_ascii`, characters beyond ASCII are written as \uXXXX escapes.
void append_json_string(std::string& out, std::string_view text, bool ensure_ascii = false);

}  // namespace orvex::core
