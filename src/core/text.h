#pragma once
// Small text helpers shared by every subsystem.
#include <string>
#include <string_view>
#include <vector>

namespace orvex::core {

std::string trim(std::string_view text);                   // ASCII and Unicode white space
std::string ascii_lower(std::string_view text);
bool starts_with(std::string_view text, std::string_view prefix);
bool ends_with(std::string_view text, std::string_view suffix);
std::vector<std::string> split(std::string_view text, char separator);
std::string join(const std::vector<std::string>& parts, std::string_view separator);
std::string replace_all(std::string text, std::string_view from, std::string_view to);

// Drops bytes that are not valid UTF-8 (the "errors=ignore" decoding).
std::string utf8_drop_invalid(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);
// Byte offset of the first byte that does not start a valid UTF-8 sequence, or npos.
std::size_t first_invalid_utf8(std::string_view bytes);
// Length of the UTF-8 sequence at `pos` and its value in *code_point; 0 when the bytes
// there are not valid UTF-8 (overlong forms and surrogates included) or pos is at the end.
std::size_t utf8_decode(std::string_view bytes, std::size_t pos, char32_t* code_point);
// Appends the UTF-8 form of one code point.
void utf8_append(std::string& out, char32_t code_point);
// Number of Unicode code points (valid UTF-8 assumed).
std::size_t utf8_length(std::string_view text);

// A value is "true" when, lower-cased, it is "true", "1" or "yes".
bool truthy(std::string_view value);

std::string html_escape(std::string_view text);            // & < > " '

}  // namespace orvex::core
