#pragma once
// Snapshot files hold whole project trees (tens of megabytes of text), and listing or
// comparing them reads every one in full. A general JSON library decodes every string
// character by character into a tree, which costs far more than the comparison itself.
// This reader validates the whole text just as strictly but only records where each value
// lies, so strings are decoded later and only when needed. The writer does the reverse:
// it escapes strings in long runs and gives the same bytes as core::dump_json.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_io.h"

namespace orvex::timemachine {

using Json = core::Json;

enum class RawKind : std::uint8_t { kObject, kArray, kString, kNumber, kTrue, kFalse, kNull };

// One value of the document: its kind, its bytes in the text, and the index of the first
// node after it (its descendants lie in between).
struct RawNode {
  RawKind kind;
  bool escaped;       // strings only: holds at least one backslash escape
  std::size_t begin;  // for strings, the first byte after the opening quote
  std::size_t end;    // for strings, the closing quote
  std::size_t after;
};

class RawJson {
 public:
  // Validates `text` as one JSON document (UTF-8, RFC 8259, no lone surrogate escapes,
  // nesting at most 512 deep). False, with the reason in *error, when it is not one.
  bool parse(std::string text, std::string* error = nullptr);
  // The same over bytes held elsewhere; `owner` keeps them alive as long as this value.
  bool parse(std::string_view text, std::shared_ptr<const void> owner, std::string* error = nullptr);

  static constexpr std::size_t kRoot = 0;
  const RawNode& node(std::size_t index) const { return nodes_[index]; }
  RawKind kind(std::size_t index) const { return nodes_[index].kind; }
  std::string_view raw(std::size_t index) const;

  // Members of an object as (key node, value node) pairs, in document order.
  std::vector<std::pair<std::size_t, std::size_t>> members(std::size_t object) const;
  // The value of the last member named `key` (the one a JSON parser keeps), if any.
  std::optional<std::size_t> find(std::size_t object, std::string_view key) const;
  // Members of an object or elements of an array; 0 for anything else.
  std::size_t size(std::size_t container) const;

  std::string string_value(std::size_t string_node) const;
  // The node as a parsed value (slow path, for values that are not plain strings).
  Json to_json(std::size_t index) const;

 private:
  std::shared_ptr<const void> owner_;
  std::string_view text_;
  std::vector<RawNode> nodes_;
  friend class RawJsonParser;
};

// Appends `text` as a JSON string literal, quotes included. `text` must be valid UTF-8.
// With `ensure_ascii`, characters beyond ASCII are written as \uXXXX escapes.
void append_json_string(std::string& out, std::string_view text, bool ensure_ascii = false);

}  // namespace orvex::timemachine
