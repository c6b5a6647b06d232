#pragma once
// Line splitting with the line-break set of Python's str.splitlines: LF, CR,
// CR LF, VT, FF, U+001C..U+001E, NEL (U+0085), U+2028 and U+2029. Works on
// UTF-8 bytes; a text ending in a break gives no empty last line.
#include <string>
#include <string_view>
#include <vector>

namespace orvex::core::diff {

// Lines without their breaks (splitlines()).
std::vector<std::string> split_lines(std::string_view text);
// Lines with their breaks kept (splitlines(keepends=True)).
std::vector<std::string> split_lines_keep_ends(std::string_view text);
// Lines without their breaks, as views into `text` (no copies).
std::vector<std::string_view> split_line_views(std::string_view text);

}  // namespace orvex::core::diff
