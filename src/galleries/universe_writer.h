#pragma once
// The universe file is tens of megabytes and rewritten whole after every import; the
// general serializer escapes it character by character. This writer gives the same bytes
// as core::dump_json(value, true), copies plain runs of text at once, and copies whole
// unchanged stretches of the previous file without looking at them.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json_io.h"

namespace orvex::galleries {

// Gathers text and hands it to a sink about a megabyte at a time, never holding it whole.
class PieceWriter {
 public:
  explicit PieceWriter(const core::TextSink& sink);
  PieceWriter(const PieceWriter&) = delete;
  PieceWriter& operator=(const PieceWriter&) = delete;

  void raw(std::string_view text) { out_ += text; }
  void raw(char c) { out_ += c; }
  // A line break and the indent of `depth` levels (two blanks each).
  void newline(int depth);
  // A JSON string literal, non-ASCII escaped. `text` must be valid UTF-8.
  void string(std::string_view text);
  // A value as the general writer gives it with indent 2, its first line at `depth`.
  void value(const core::Json& value, int depth);
  // `length` bytes at `offset` of the open file `fd` (throws when they cannot be read).
  void copy_from(int fd, std::uint64_t offset, std::uint64_t length);
  // Bytes written so far.
  std::uint64_t offset() const { return handed_ + out_.size(); }
  void hand_over_when_full();
  void finish();

 private:
  void hand_over();

  const core::TextSink& sink_;
  std::string out_;
  std::uint64_t handed_ = 0;
};

// Appends a (small) value as PieceWriter::value writes it.
void append_json_value(std::string& out, const core::Json& value, int depth);

// Indent 2, non-ASCII escaped. Texts must be valid UTF-8 (as every parsed text is).
std::string dump_ascii_json(const core::Json& value);
// The same text handed to `sink` in pieces of about a megabyte, never held whole.
void write_ascii_json(const core::Json& value, const core::TextSink& sink);

// A connection's strength (two decimals at most) as the general writer gives it.
std::string_view strength_text(double strength, std::string& scratch);

}  // namespace orvex::galleries
