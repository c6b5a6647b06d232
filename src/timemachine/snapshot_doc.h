#pragma once
// A snapshot file read for comparison: validated in full, but its texts are decoded only
// when asked for, so comparing two large snapshots costs little more than reading them.
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json_io.h"
#include "timemachine/fast_json.h"

namespace orvex::timemachine {

using Json = core::Json;

class SnapshotDoc {
 public:
  // Parses a snapshot file's text. False (with *error) when it is not JSON or its top level
  // is not an object.
  bool parse(std::string text, std::string* error = nullptr);
  // The same, reading the file (mapped, not copied). False when it cannot be read either.
  bool parse_file(const std::filesystem::path& path, std::string* error = nullptr);

  // The top-level member as a value (null when missing).
  Json member(const std::string& name) const;
  // The top-level string member, or `fallback` when missing or not a string.
  std::string string_member(const std::string& name, const std::string& fallback) const;
  // Number of members (or elements) of `files`; 0 when missing.
  std::size_t files_count() const;

  // The keys of `files`, sorted by code point.
  std::vector<std::string> paths() const;
  bool has(const std::string& path) const { return files_.count(path) != 0; }
  // The entry's `hash` as comparable text ("" when the entry or its hash is missing); a
  // hash that is not a string compares by its JSON text.
  std::string hash(const std::string& path) const;
  // The entry's `content`; the empty text when the path, the member or a string is missing.
  std::string content(const std::string& path) const;

 private:
  bool index_files(std::string* error);

  RawJson json_;
  std::map<std::string, std::size_t> files_;  // path -> value node of its entry
};

}  // namespace orvex::timemachine
