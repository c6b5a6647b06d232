#pragma once
// UTF-8 decoding and encoding, in one place for every subsystem. Decoding is strict:
// overlong forms, UTF-16 surrogates and values past U+10FFFF are not UTF-8.
#include <cstddef>
#include <string>
#include <string_view>

namespace orvex::core {

// Length of the UTF-8 sequence at `pos` and its value in *code_point; 0 when the bytes
// there are not valid UTF-8 or pos is at the end.
std::size_t utf8_decode(std::string_view bytes, std::size_t pos, char32_t* code_point);
bool is_valid_utf8(std::string_view bytes);
// Byte offset of the first byte that does not start a valid UTF-8 sequence, or npos.
std::size_t first_invalid_utf8(std::string_view bytes);
// Drops bytes that are not valid UTF-8 (the "errors=ignore" decoding).
std::string utf8_drop_invalid(std::string_view bytes);
// Number of Unicode code points (valid UTF-8 assumed).
std::size_t utf8_length(std::string_view text);

// Decodes UTF-8; every byte that does not start a valid sequence becomes U+FFFD, so the
// result always has a defined length.
std::u32string utf8_to_u32(std::string_view text);
// Encodes code points as UTF-8 (surrogates and out-of-range values as U+FFFD).
void append_utf8(std::string& out, char32_t code_point);
std::string u32_to_utf8(std::u32string_view text);

// The characters Python's str.isspace() and str.strip() treat as white space: tabs, line
// breaks, the information separators U+001C..U+001F, spaces and the Unicode space
// separators.
bool is_unicode_space(char32_t code_point);

}  // namespace orvex::core
