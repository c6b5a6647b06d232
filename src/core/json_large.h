#pragma once
// Reading large JSON files (tens of megabytes) into a Json tree. simdjson parses and checks
// the text several times faster than the general parser, and the tree is then built with
// every array, object and string made at its final size, where the general parser grows
// them an element and a character at a time in fresh memory.
#include <filesystem>
#include <optional>
#include <string>

#include "core/json_io.h"

namespace orvex::core {

// The same value read_json_file gives (positive integers unsigned as it makes them, a
// repeated key's last value in the key's first place); when the file is missing or is not
// JSON, read_json_file runs instead and gives its own answer and reason.
std::optional<Json> read_large_json_file(const fs::path& path, std::string* error = nullptr);

}  // namespace orvex::core
