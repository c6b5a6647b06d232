#pragma once
// Small text helpers shared by every subsystem.
#include <string>
#include <string_view>
#include <vector>

#include "core/utf8.h"  // the UTF-8 helpers used to live here

namespace orvex::core {

std::string trim(std::string_view text);                   // ASCII and Unicode white space
std::string ascii_lower(std::string_view text);
bool starts_with(std::string_view text, std::string_view prefix);
bool ends_with(std::string_view text, std::string_view suffix);
std::vector<std::string> split(std::string_view text, char separator);
std::string join(const std::vector<std::string>& parts, std::string_view separator);
std::string replace_all(std::string text, std::string_view from, std::string_view to);

// A value is "true" when, lower-cased, it is "true", "1" or "yes".
bool truthy(std::string_view value);

std::string html_escape(std::string_view text);            // & < > " '

}  // namespace orvex::core
