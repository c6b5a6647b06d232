#pragma once
// Reading and writing the JSON files the workbench keeps on disk.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include <nlohmann/json.hpp>

namespace orvex::core {

// Field order is kept through read-change-write everywhere.
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

struct JsonWriteOptions {
  bool ensure_ascii = false;        // escape non-ASCII as \uXXXX (only where a file's format asks)
  std::optional<mode_t> mode;       // e.g. 0600 for files that hold credentials
};

// Indent 2, non-ASCII as is (or escaped), no trailing newline; invalid UTF-8 is replaced.
std::string dump_json(const Json& value, bool ensure_ascii = false);

// Writes a temporary file in the target's folder and renames it over the target, so a
// crash never leaves half a file. Creates missing parent folders. Throws on failure.
void write_json_file(const fs::path& path, const Json& value, const JsonWriteOptions& options = {});

// Same atomic write for plain text.
void write_text_file(const fs::path& path, const std::string& text, std::optional<mode_t> mode = std::nullopt);

// Takes the pieces of a text as they are made.
using TextSink = std::function<void(std::string_view)>;
// The same atomic write for a text of tens of megabytes, which `produce` hands to the sink
// it is given piece by piece instead of holding it whole.
void write_text_file_in_pieces(const fs::path& path, const std::function<void(const TextSink&)>& produce,
                               std::optional<mode_t> mode = std::nullopt);

// The parsed value, or nullopt with the reason in *error (missing file, bad JSON).
std::optional<Json> read_json_file(const fs::path& path, std::string* error = nullptr);

// The whole file (its bytes, as they are), or nullopt with the reason in *error (and errno
// set) when it cannot be read; a folder cannot.
std::optional<std::string> read_text_file(const fs::path& path, std::string* error = nullptr);

// Copying and freeing a parsed value recurse once per level of nesting, so a body of a
// hundred thousand brackets would overflow the stack of the thread that reads it. Every
// JSON reader refuses documents nested deeper; no file or request of the system comes near.
inline constexpr int kMaxJsonDepth = 512;

// Moves an unreadable record aside as "<name>.damaged-<stamp>" (with "-2", "-3", ... when
// that name is taken), so that the fresh file written next never destroys what the user
// had. Prints " Kept unreadable <name> as <path>" or why it could not; nullopt then.
std::optional<fs::path> keep_damaged_file(const fs::path& path);

// Parses text; nullopt (and *error) when it is not JSON (or is nested deeper than that).
std::optional<Json> parse_json(const std::string& text, std::string* error = nullptr);

}  // namespace orvex::core
