#pragma once
// A snapshot file read for comparison. Snapshot files hold whole project trees (tens of
// megabytes of text) and listing or comparing reads every one in full, so they are read
// with simdjson's on-demand parser: every value is checked as strictly as a full parse,
// but a file's text is only decoded when it is asked for (a comparison wants the texts of
// the changed files only). The top-level members but `files` become `Json`.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/json_io.h"

namespace orvex::timemachine {

using Json = core::Json;

// What a comparison needs of one member of `files`: its path, its hash as comparable text
// (as SnapshotDoc::hash gives it) and where the raw string token of its `content` lies in
// the document's text (offset and length in bytes, quotes included; 0 and 0 when the entry
// has no string content).
struct SnapshotRow {
  std::string path;
  std::string hash;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;

  bool operator==(const SnapshotRow&) const = default;
};

class SnapshotDoc {
 public:
  SnapshotDoc();
  ~SnapshotDoc();
  SnapshotDoc(SnapshotDoc&&) noexcept;
  SnapshotDoc& operator=(SnapshotDoc&&) noexcept;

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
  bool has(const std::string& path) const;
  // The entry's `hash` as comparable text ("" when the entry or its hash is missing); a
  // hash that is not a string compares by its JSON text.
  std::string hash(const std::string& path) const;
  // The entry's `content`; the empty text when the path, the member or a string is missing.
  std::string content(const std::string& path) const;
  // One row per path, sorted by path (the last entry of a repeated path counts).
  std::vector<SnapshotRow> rows() const;

  // The parsed document, kept out of this header so that its includers need not see the
  // parser's.
  struct Parsed;

 private:
  std::unique_ptr<Parsed> parsed_;
};

}  // namespace orvex::timemachine
