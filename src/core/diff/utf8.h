#pragma once
// Code-point views of UTF-8 text: the diff engine compares and wraps characters
// the way the reference behaviour counts them (one unit per code point).
#include <string>
#include <string_view>

namespace orvex::core::diff {

// Decodes UTF-8; every byte that does not start a valid sequence becomes U+FFFD,
// so the result always has a defined length.
std::u32string utf8_to_u32(std::string_view text);
// Encodes code points as UTF-8 (surrogates and out-of-range values as U+FFFD).
std::string u32_to_utf8(std::u32string_view text);
void append_utf8(std::string& out, char32_t cp);

// The characters for which str.isspace() holds: tabs, line breaks, the
// information separators U+001C..U+001F, spaces and the Unicode space separators.
bool is_python_space(char32_t cp);

}  // namespace orvex::core::diff
