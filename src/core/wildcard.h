#pragma once
// Shell-style wildcard matching: *, ?, [seq], [!seq]. Case-sensitive; '*' also matches '/'.
#include <string_view>

namespace orvex::core {

bool wildcard_match(std::string_view pattern, std::string_view name);

}  // namespace orvex::core
