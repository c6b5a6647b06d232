/*
 * Writes JSON with a two-blank indent and every non-ASCII character escaped, laid out as the
 * general writer lays it out. PieceWriter gathers text in out_ and hands it to the sink once a
 * member or item ends with at least kPieceBytes pending, so a piece can run past a megabyte by one
 * member's text. copy_from hands over what is pending before streaming file bytes, which keeps the
 * output in order, and offset() counts both kinds. append_json_value builds the same layout in one
 * string without any handing over, and strength_text reuses prepared texts for two-decimal shares.
 */
#include "galleries/universe_writer.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

#include "core/json_string.h"

namespace orvex::galleries {

namespace {

// Text is gathered and handed to the sink a megabyte at a time.
constexpr std::size_t kPieceBytes = 1 << 20;

}  // namespace

// The quarter megabyte beyond the threshold is room for the member that crosses it, because a hand
// over happens only after that member is complete.
PieceWriter::PieceWriter(const core::TextSink& sink) : sink_(sink) { out_.reserve(kPieceBytes + kPieceBytes / 4); }

// For depth 3 this appends a line break and six blanks.
void PieceWriter::newline(int depth) {
  out_ += '\n';
  out_.append(static_cast<std::size_t>(depth) * 2, ' ');
}

void PieceWriter::string(std::string_view text) { core::append_json_string(out_, text, true); }

// An empty buffer is not handed over, so the sink never receives an empty piece. handed_ grows by
// the amount that leaves out_, so offset() reads the same before and after.
void PieceWriter::hand_over() {
  if (out_.empty()) return;
  sink_(out_);
  handed_ += out_.size();
  out_.clear();
}

void PieceWriter::hand_over_when_full() {
  if (out_.size() >= kPieceBytes) hand_over();
}

void PieceWriter::finish() { hand_over(); }

// Pending text goes first so the copied bytes follow it in the output. pread reads at an explicit
// offset. A length of 0 makes an empty buffer and no reads.
void PieceWriter::copy_from(int fd, std::uint64_t offset, std::uint64_t length) {
  hand_over();
  std::string buffer(static_cast<std::size_t>(std::min<std::uint64_t>(length, kPieceBytes)), '\0');
  while (length > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length, buffer.size()));
    // Each read is at most one buffer long. For example, 2.5 MB is read as 1 MB, 1 MB and 0.5 MB
    // when every read returns in full.
    const ssize_t n = ::pread(fd, buffer.data(), want, static_cast<off_t>(offset));
    // An interrupted read is tried again at the same offset.
    if (n < 0 && errno == EINTR) continue;
    // A read returning 0 means the file ended before `length` bytes.
    if (n <= 0) throw std::runtime_error(std::string("cannot read the previous universe file: ") +
                                         (n < 0 ? std::strerror(errno) : "it is shorter than written"));
    // Copied bytes go straight to the sink without passing through out_. They are counted in
    // handed_ so that offset() includes them.
    sink_(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    handed_ += static_cast<std::uint64_t>(n);
    offset += static_cast<std::uint64_t>(n);
    length -= static_cast<std::uint64_t>(n);
  }
}

// For {"a":[1]} at depth 0 the text is {, then a new line with two blanks and "a": [, then a new
// line with four blanks and 1, then a new line with two blanks and ], then a new line and }.
void PieceWriter::value(const core::Json& value, int depth) {
  switch (value.type()) {
    case core::Json::value_t::object: {
      if (value.empty()) {
        out_ += "{}";
        return;
      }
      out_ += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out_ += ',';
        first = false;
        newline(depth + 1);
        string(key);
        out_ += ": ";
        this->value(member, depth + 1);
        // Checking after every member lets one large nested value be handed over in pieces.
        hand_over_when_full();
      }
      newline(depth);
      out_ += '}';
      return;
    }
    case core::Json::value_t::array: {
      if (value.empty()) {
        out_ += "[]";
        return;
      }
      out_ += '[';
      bool first = true;
      for (const core::Json& item : value) {
        if (!first) out_ += ',';
        first = false;
        newline(depth + 1);
        this->value(item, depth + 1);
        hand_over_when_full();
      }
      newline(depth);
      out_ += ']';
      return;
    }
    case core::Json::value_t::string:
      string(value.get_ref<const std::string&>());
      return;
    // Numbers, booleans and null are written by the general writer, so their text matches it
    // exactly.
    default:
      out_ += value.dump();
  }
}

// This has the same layout as PieceWriter::value but keeps the whole value in `out`, so it is
// meant for small values.
void append_json_value(std::string& out, const core::Json& value, int depth) {
  const auto newline = [&](int level) {
    out += '\n';
    out.append(static_cast<std::size_t>(level) * 2, ' ');
  };
  switch (value.type()) {
    case core::Json::value_t::object: {
      if (value.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ',';
        first = false;
        newline(depth + 1);
        core::append_json_string(out, key, true);
        out += ": ";
        append_json_value(out, member, depth + 1);
      }
      newline(depth);
      out += '}';
      return;
    }
    case core::Json::value_t::array: {
      if (value.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      bool first = true;
      for (const core::Json& item : value) {
        if (!first) out += ',';
        first = false;
        newline(depth + 1);
        append_json_value(out, item, depth + 1);
      }
      newline(depth);
      out += ']';
      return;
    }
    case core::Json::value_t::string:
      core::append_json_string(out, value.get_ref<const std::string&>(), true);
      return;
    default:
      out += value.dump();
  }
}

void write_ascii_json(const core::Json& value, const core::TextSink& sink) {
  PieceWriter writer(sink);
  writer.value(value, 0);
  // finish hands over whatever is left below the threshold.
  writer.finish();
}

std::string dump_ascii_json(const core::Json& value) {
  std::string all;
  write_ascii_json(value, [&](std::string_view piece) { all += piece; });
  return all;
}

std::string_view strength_text(double strength, std::string& scratch) {
  // A strength is a share rounded to hundredths; the hundred and one usual ones are
  // written once.
  static const auto* kHundredths = [] {
    auto* texts = new std::string[101];
    for (int i = 0; i <= 100; ++i) texts[i] = core::Json(i / 100.0).dump();
    return texts;
  }();
  // Example: 0.35 gives i = 35, and 35 / 100.0 equals 0.35, so the prepared text is returned. For
  // 0.355, i is 35 or 36, and neither divided by 100 equals 0.355, so the value is written into
  // scratch. Negative values, values over 1 and NaN fail the range test.
  const double scaled = strength * 100.0;
  if (scaled >= 0 && scaled <= 100) {
    const int i = static_cast<int>(scaled + 0.5);
    if (i / 100.0 == strength) return kHundredths[i];
  }
  // The returned view points into scratch and stays valid only until scratch changes.
  scratch = core::Json(strength).dump();
  return scratch;
}

}  // namespace orvex::galleries
