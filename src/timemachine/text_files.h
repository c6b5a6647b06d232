#pragma once
// Reading and writing the texts the time machine stores: whole files, decoded as UTF-8
// with undecodable bytes dropped, line ends kept exactly as they are.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvex::timemachine {

namespace fs = std::filesystem;

// `bytes` without the bytes that are not valid UTF-8; returned unchanged (no copy) when
// all of it is valid, which is nearly always.
std::string drop_invalid_utf8(std::string bytes);

// core::read_text_file + drop_invalid_utf8.
std::optional<std::string> read_text_lossy(const fs::path& path, std::string* error = nullptr);

// Number of line feeds plus one (an empty text has one line).
std::size_t line_count(std::string_view text);

}  // namespace orvex::timemachine
